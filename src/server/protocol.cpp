/*
 * Turns protocol messages into bytes and back, and addresses into text and back. ReadMessage
 * checks the magic, the version, the type and the length in that order, and only then lets a
 * Reader walk the fields, which is why the Reader itself has no bounds checks. The Write functions
 * chain calls on a Writer that starts with the header and appends fields. A layout is therefore
 * spelled out in three places that must agree: FixedSize, ReadFields and the type's writer.
 * Numbers travel high byte first.
 */
#include "server/protocol.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace server {

namespace {

// The exact length of each message of a fixed size; Relay and Relayed have a payload after it.
std::optional<size_t> FixedSize(uint8_t type) {
    // Any byte may be cast, since the enum's underlying type is fixed; one that matches no case
    // falls out to nullopt, which ReadMessage reports as UnknownType.
    switch (static_cast<Type>(type)) {
        case Type::Hello:
            return kHelloSize;
        case Type::Create:
            return kHeaderSize + kCookieSize + kAddressSize;
        case Type::Join:
            return kHeaderSize + kCookieSize + kCodeLength + kAddressSize;
        case Type::KeepAlive:
        case Type::Leave:
            return kHeaderSize + kTokenSize;
        case Type::Relay:
            return kRelayOverhead;
        case Type::Stream:
            return kStreamOverhead;
        case Type::Watch:
            return kWatchSize;
        case Type::StreamAck:
            return kHeaderSize + 4 + 2;
        case Type::WatchData:
            return kWatchDataOverhead;
        case Type::Cookie:
            return kHeaderSize + kCookieSize;
        case Type::Created:
        case Type::Joined:
            return kHeaderSize + kCodeLength + kTokenSize;
        case Type::Peer:
            // 4 + 8 + 2 + 38 = 52 bytes: the header, the pair key, the seat and flags, then two
            // addresses of 19.
            return kHeaderSize + kPairKeySize + 2 + 2 * kAddressSize;
        case Type::KeptAlive:
            return kHeaderSize + 1 + 2;
        case Type::Relayed:
        case Type::PeerLeft:
            return kHeaderSize;
        case Type::Error:
            return kErrorSize;
        case Type::Punch:
        case Type::PunchAck:
            return kHeaderSize + kPairKeySize + 1;
    }
    return std::nullopt;
}

bool HasPayload(Type type) {
    return type == Type::Relay || type == Type::Relayed || type == Type::Stream || type == Type::WatchData;
}

// The most a payload may carry: the relay's bound, or a stream's chunk.
size_t MostPayload(Type type) { return type == Type::Stream || type == Type::WatchData ? kMaxStreamChunk : SIZE_MAX; }

// Reads fields in order; a read past the end is a fault of the writer, caught by FixedSize first.
struct Reader {
    // A view of the whole message, header included, so offsets count from its first byte.
    std::span<const uint8_t> bytes;
    size_t at = kHeaderSize;

    // N counts elements but is used as a byte count, so T must be one byte wide, as uint8_t and
    // char are.
    template <size_t N, typename T>
    void Take(std::array<T, N>& out) {
        std::memcpy(out.data(), bytes.data() + at, N);
        at += N;
    }
    uint8_t Byte() { return bytes[at++]; }
    // Takes at most 4 bytes, high one first: 0x01 0x02 with size 2 gives 258.
    uint32_t Word(int size) {
        uint32_t value = 0;
        for (int i = 0; i < size; i++) value = value << 8 | bytes[at++];
        return value;
    }
    // Consumes all 19 bytes before judging them, so the position is right for the next field
    // whatever the family.
    bool TakeAddress(Address& out) {
        out.family = Byte();
        std::memcpy(out.bytes.data(), bytes.data() + at, 16);
        at += 16;
        out.port = static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
        at += 2;
        // Unused bytes must be zero, because Address compares all sixteen: otherwise one IPv4 host
        // could arrive in many forms that count as different addresses.
        if (out.family == 0) return out == Address{};
        if (out.family == 4) return std::all_of(out.bytes.begin() + 4, out.bytes.end(), [](uint8_t b) { return !b; });
        return out.family == 6;
    }
};

struct Writer {
    std::vector<uint8_t> bytes;

    explicit Writer(Type type) : bytes(kHeaderSize) { WriteHeader(bytes, type); }
    template <size_t N, typename T>
    Writer& Put(const std::array<T, N>& field) {
        // Codes hold char and the other fields uint8_t; both are appended as raw bytes, with no
        // length in front.
        const auto* first = reinterpret_cast<const uint8_t*>(field.data());
        bytes.insert(bytes.end(), first, first + N);
        return *this;
    }
    Writer& Byte(uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    Writer& PutAddress(const Address& address) {
        Byte(address.family).Put(address.bytes);
        // Port 6470 is 0x1946 and goes out as 0x19, 0x46, the order TakeAddress reads.
        return Byte(static_cast<uint8_t>(address.port >> 8)).Byte(static_cast<uint8_t>(address.port));
    }
    Writer& Word(uint32_t value, int size) {
        // Writes only the low `size` bytes of the value, highest first.
        for (int i = size - 1; i >= 0; i--) Byte(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    Writer& Bytes(std::span<const uint8_t> more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

bool ValidCode(const Code& code) {
    // Allows 0x21 to 0x7E, so no spaces or control characters. Bytes from 0x80 up fail too,
    // whether char is signed or not.
    return std::all_of(code.begin(), code.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// The fields of a message whose length is already known to be right; false when one is not.
bool ReadFields(Reader& in, Message& m) {
    // The reads must follow the order in which the writers put the fields. On false, m may be half
    // filled, and ReadMessage drops it.
    switch (m.type) {
        case Type::Hello:
        case Type::PeerLeft:
            // A Hello's padding is not looked at; only its length counts.
            return true;
        case Type::Create:
            in.Take(m.cookie);
            return in.TakeAddress(m.localAddress);
        case Type::Join:
            in.Take(m.cookie);
            in.Take(m.code);
            return ValidCode(m.code) && in.TakeAddress(m.localAddress);
        case Type::KeepAlive:
        case Type::Leave:
        case Type::Relay:
            // Relay's payload is left where it is; ReadMessage attaches it afterwards.
            in.Take(m.token);
            return true;
        case Type::Cookie:
            in.Take(m.cookie);
            return true;
        case Type::Stream:
            in.Take(m.token);
            m.offset = in.Word(4);
            m.flags = in.Byte();
            return true;
        case Type::Watch:
            in.Take(m.cookie);
            in.Take(m.code);
            m.offset = in.Word(4);
            return ValidCode(m.code);
        case Type::StreamAck:
            m.offset = in.Word(4);
            m.watchers = static_cast<uint16_t>(in.Word(2));
            return true;
        case Type::WatchData:
            m.offset = in.Word(4);
            m.flags = in.Byte();
            return true;
        case Type::Created:
        case Type::Joined:
            in.Take(m.code);
            in.Take(m.token);
            return ValidCode(m.code);
        case Type::Peer:
            in.Take(m.peer.pairKey);
            m.peer.seat = in.Byte();
            m.peer.flags = in.Byte();
            // && runs left to right, so this order is also the order on the wire: the public
            // address, then the local one.
            return m.peer.seat <= 1 && in.TakeAddress(m.peer.publicAddress) && in.TakeAddress(m.peer.localAddress);
        case Type::KeptAlive:
            m.state = in.Byte();
            m.watchers = static_cast<uint16_t>(in.Word(2));
            return m.state <= 1;
        case Type::Relayed:
            return true;
        case Type::Error:
            // Neither byte is checked against the known values, so a reader of `error` or `about`
            // must expect ones the enums do not name.
            m.error = static_cast<ErrorCode>(in.Byte());
            m.about = static_cast<Type>(in.Byte());
            return true;
        case Type::Punch:
        case Type::PunchAck:
            in.Take(m.pairKey);
            m.seat = in.Byte();
            return m.seat <= 1;
    }
    return false;
}

}  // namespace

std::optional<Address> ParseAddress(std::string_view text) {
    Address address;
    std::string host;
    std::string_view port;
    if (text.starts_with('[')) {
        // For "[::1]:5" close is 4, so the host is the three characters from 1 and the port starts
        // at 6.
        size_t close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        // inet_pton needs a terminated string, which a string_view does not promise, hence the
        // copy.
        host = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
        address.family = 6;
        if (inet_pton(AF_INET6, host.c_str(), address.bytes.data()) != 1) return std::nullopt;
    } else {
        // An IPv6 address without brackets, such as "::1:5", splits into "::1" and "5" here and is
        // then refused by the IPv4 parse.
        size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = std::string(text.substr(0, colon));
        port = text.substr(colon + 1);
        address.family = 4;
        if (inet_pton(AF_INET, host.c_str(), address.bytes.data()) != 1) return std::nullopt;
    }
    // Wider than the port, so 65536 is seen and refused instead of wrapping to 0. Being unsigned,
    // it also makes from_chars refuse a minus sign.
    unsigned value = 0;
    auto [end, fault] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (fault != std::errc() || end != port.data() + port.size() || port.empty() || value > 65535) return std::nullopt;
    address.port = static_cast<uint16_t>(value);
    return address;
}

std::string ToString(const Address& address) {
    // Long enough for the longest IPv6 text and its terminator, so it serves both families.
    char text[INET6_ADDRSTRLEN] = "";
    if (address.family == 4) {
        inet_ntop(AF_INET, address.bytes.data(), text, sizeof text);
        return std::string(text) + ":" + std::to_string(address.port);
    }
    if (address.family == 6) {
        inet_ntop(AF_INET6, address.bytes.data(), text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(address.port);
    }
    return "none";
}

Address HostOf(const Address& address) {
    Address host = address;
    host.port = 0;
    return host;
}

// The span must hold at least kHeaderSize bytes; that is not checked here.
void WriteHeader(std::span<uint8_t> into, Type type) {
    into[0] = kMagic0;
    into[1] = kMagic1;
    into[2] = kProtocolVersion;
    into[3] = static_cast<uint8_t>(type);
}

ReadResult ReadMessage(std::span<const uint8_t> bytes) {
    ReadResult result;
    // Returns with the default fault, NotOurs. Three bytes are enough to go on, so that a message
    // of another version is reported as BadVersion even when it is shorter than this version's
    // header.
    if (bytes.size() < 3 || bytes[0] != kMagic0 || bytes[1] != kMagic1) return result;
    if (bytes[2] != kProtocolVersion) {
        result.fault = ReadFault::BadVersion;
        if (bytes.size() >= kHeaderSize) result.type = bytes[3];
        return result;
    }
    if (bytes.size() < kHeaderSize) {
        result.fault = ReadFault::BadLength;
        return result;
    }
    result.type = bytes[3];
    std::optional<size_t> size = FixedSize(result.type);
    if (!size) {
        result.fault = ReadFault::UnknownType;
        return result;
    }
    Message m;
    m.type = static_cast<Type>(result.type);
    // The lower bound is tested first, so the subtraction cannot wrap. A Stream has 17 bytes
    // before its payload and passes at 17 to 1041 bytes; a Relay has no upper bound here.
    bool lengthRight = HasPayload(m.type) ? bytes.size() >= *size && bytes.size() - *size <= MostPayload(m.type)
                                          : bytes.size() == *size;
    // Set ahead for both returns below, so a bad field is reported as BadLength too. It also stays
    // set on success: callers must test `message`, not `fault`.
    result.fault = ReadFault::BadLength;
    if (!lengthRight) return result;
    Reader in{bytes};
    if (!ReadFields(in, m)) return result;
    // The payload points into the caller's buffer, so the message must not outlive those bytes. It
    // is empty when nothing follows the fixed part.
    if (HasPayload(m.type)) m.payload = bytes.subspan(*size);
    result.message = m;
    return result;
}

std::vector<uint8_t> WriteHello() {
    Writer w(Type::Hello);
    // Pads with zeros to the exact length that FixedSize demands of a Hello.
    w.bytes.resize(kHelloSize, 0);
    return w.bytes;
}
std::vector<uint8_t> WriteCreate(const Cookie& cookie, const Address& local) {
    return Writer(Type::Create).Put(cookie).PutAddress(local).bytes;
}
std::vector<uint8_t> WriteJoin(const Cookie& cookie, const Code& code, const Address& local) {
    return Writer(Type::Join).Put(cookie).Put(code).PutAddress(local).bytes;
}
std::vector<uint8_t> WriteKeepAlive(const Token& token) { return Writer(Type::KeepAlive).Put(token).bytes; }
std::vector<uint8_t> WriteRelay(const Token& token, std::span<const uint8_t> payload) {
    return Writer(Type::Relay).Put(token).Bytes(payload).bytes;
}
std::vector<uint8_t> WriteLeave(const Token& token) { return Writer(Type::Leave).Put(token).bytes; }
// The payload's size is not checked here, but ReadMessage refuses a chunk over kMaxStreamChunk.
std::vector<uint8_t> WriteStream(const Token& token, uint32_t offset, uint8_t flags, std::span<const uint8_t> payload) {
    return Writer(Type::Stream).Put(token).Word(offset, 4).Byte(flags).Bytes(payload).bytes;
}
std::vector<uint8_t> WriteWatch(const Cookie& cookie, const Code& code, uint32_t offset) {
    return Writer(Type::Watch).Put(cookie).Put(code).Word(offset, 4).bytes;
}
std::vector<uint8_t> WriteStreamAck(uint32_t length, uint16_t watchers) {
    // The length goes where ReadFields fills Message::offset.
    return Writer(Type::StreamAck).Word(length, 4).Word(watchers, 2).bytes;
}
std::vector<uint8_t> WriteWatchData(uint32_t offset, uint8_t flags, std::span<const uint8_t> payload) {
    return Writer(Type::WatchData).Word(offset, 4).Byte(flags).Bytes(payload).bytes;
}
std::vector<uint8_t> WriteCookie(const Cookie& cookie) { return Writer(Type::Cookie).Put(cookie).bytes; }
std::vector<uint8_t> WriteCreated(const Code& code, const Token& token) {
    return Writer(Type::Created).Put(code).Put(token).bytes;
}
std::vector<uint8_t> WriteJoined(const Code& code, const Token& token) {
    return Writer(Type::Joined).Put(code).Put(token).bytes;
}
std::vector<uint8_t> WritePeer(const PeerInfo& peer) {
    return Writer(Type::Peer)
        .Put(peer.pairKey)
        .Byte(peer.seat)
        .Byte(peer.flags)
        .PutAddress(peer.publicAddress)
        .PutAddress(peer.localAddress)
        .bytes;
}
std::vector<uint8_t> WriteKeptAlive(uint8_t state, uint16_t watchers) {
    return Writer(Type::KeptAlive).Byte(state).Word(watchers, 2).bytes;
}
std::vector<uint8_t> WriteRelayed(std::span<const uint8_t> payload) {
    return Writer(Type::Relayed).Bytes(payload).bytes;
}
std::vector<uint8_t> WritePeerLeft() { return Writer(Type::PeerLeft).bytes; }
// `about` is a raw byte and not a Type, so an error can name a type this version does not know.
std::vector<uint8_t> WriteError(ErrorCode error, uint8_t about) {
    return Writer(Type::Error).Byte(static_cast<uint8_t>(error)).Byte(about).bytes;
}
// Serves both Punch and PunchAck, which share one layout; the caller picks which.
std::vector<uint8_t> WritePunch(Type type, const PairKey& pairKey, uint8_t seat) {
    return Writer(type).Put(pairKey).Byte(seat).bytes;
}

}  // namespace server

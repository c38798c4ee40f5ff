#include "server/room_server.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <vector>

#include "server/room_code.h"
#include "server/secure_random.h"
#include "server/token_table.h"

namespace server {

namespace {

constexpr int kCodeDraws = 16;  // tries for a code no open room has; with 887 million codes one is plenty
constexpr std::string_view kStreamFirstLine = "airbrawl watch 1\n";  // a stream's head, which the server reads
constexpr std::string_view kDelayWord = "delay ";
constexpr size_t kStreamHeadBytes = 64;  // the first line and the delay's come within this
constexpr int64_t kMostDelaySeconds = 30;
constexpr int kWatchBurst = 8;            // WatchData messages answering one Watch: a catch-up's pace
constexpr int64_t kHostGraceMs = 10'000;  // a host may finish its stream this long after its room closed

// The head of a stream: "airbrawl watch 1", then "delay SECONDS"; the delay in ms, -1 while it is not
// all there, -2 when it is not a stream's head.
int64_t ReadDelay(const std::vector<uint8_t>& bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kStreamHeadBytes));
    size_t first = text.find('\n');
    size_t second = first == std::string_view::npos ? first : text.find('\n', first + 1);
    if (second == std::string_view::npos) return bytes.size() >= kStreamHeadBytes ? -2 : -1;
    std::string_view line = text.substr(first + 1, second - first - 1);
    if (text.substr(0, first + 1) != kStreamFirstLine || !line.starts_with(kDelayWord)) return -2;
    line.remove_prefix(kDelayWord.size());
    int64_t seconds = 0;
    auto [end, fault] = std::from_chars(line.data(), line.data() + line.size(), seconds);
    if (fault != std::errc() || end != line.data() + line.size() || seconds < 0 || seconds > kMostDelaySeconds) {
        return -2;
    }
    return seconds * 1000;
}

// Where a player is reached: its UDP address, or its page's WebSocket connection.
struct Link {
    bool web = false;
    Address address;  // the UDP source, or the TCP peer of the WebSocket
    uint64_t connection = 0;

    bool operator==(const Link& other) const {
        return web == other.web && (web ? connection == other.connection : address == other.address);
    }
};

struct Seat {
    bool taken = false;
    Link link;
    uint64_t token = 0;
    Address local;  // the address the player sees itself at, for a peer on the same network
    int64_t lastHeardMs = 0;
    AddressRecord* record = nullptr;  // its host's rates, kept while it sits (AddressRecord::seats)
};

struct Room {
    Code code{};
    uint64_t key = 0;
    PairKey pairKey{};
    std::array<Seat, 2> seats;
    int64_t createdMs = 0;
    Address creatorHost;

    bool paired() const { return seats[1].taken; }
};

// A room's duel as its host streams it, and who watches it; it outlives the room for late watchers.
struct Watched {
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, int64_t>> arrivals;  // how far the stream reached, and when
    int64_t delayMs = -1;                              // from the stream's head, once it came
    bool open = true;                                  // its room still stands
    bool finished = false;                             // its host sent the last chunk
    int64_t endMs = 0;                                 // when the room closed
    uint64_t hostToken = 0;                            // who may add to it, from where
    Link host;
    std::unordered_map<Address, int64_t, AddressHash> watchers;  // when each last asked

    // No more will come: the host said so, or its room closed and the grace has passed.
    bool Whole(int64_t nowMs) const { return finished || (!open && nowMs - endMs >= kHostGraceMs); }

    // What is older than the delay: all a watcher may have.
    size_t Released(int64_t nowMs) const {
        if (delayMs < 0) return 0;
        auto newer = std::upper_bound(arrivals.begin(), arrivals.end(), nowMs - delayMs,
                                      [](int64_t limit, const auto& arrival) { return limit < arrival.second; });
        return newer == arrivals.begin() ? 0 : std::prev(newer)->first;
    }
};

struct SeatRef {
    Room* room = nullptr;
    int seat = 0;
};

uint64_t Pack(std::span<const uint8_t> bytes) {
    uint64_t v = 0;
    for (uint8_t b : bytes) v = v << 8 | b;
    return v;
}
uint64_t PackCode(const Code& code) {
    uint64_t v = 0;
    for (char c : code) v = v << 8 | static_cast<uint8_t>(c);
    return v;
}

Code CodeOfKey(uint64_t key) {
    Code code{};
    for (int i = kCodeLength - 1; i >= 0; i--, key >>= 8) code[i] = static_cast<char>(key & 0xFF);
    return code;
}

Token Unpack(uint64_t v) {
    Token token{};
    for (int i = kTokenSize - 1; i >= 0; i--, v >>= 8) token[i] = static_cast<uint8_t>(v);
    return token;
}

std::string Describe(const Link& link) { return ToString(link.address) + (link.web ? " (WebSocket)" : ""); }

}  // namespace

struct RoomServer::State {
    ServerIo& io;
    Limits limits;
    CookieJar cookies;
    AddressTable addresses;
    std::unordered_map<uint64_t, std::unique_ptr<Room>> rooms;       // by code
    TokenTable<SeatRef> seats;                                       // by token
    std::unordered_map<Address, uint64_t, AddressHash> udpSeats;     // a UDP address's token
    std::unordered_map<uint64_t, uint64_t> webSeats;                 // a connection's token
    std::unordered_map<uint64_t, std::unique_ptr<Watched>> streams;  // by code
    std::unordered_map<uint64_t, uint64_t> streamHosts;              // a streaming host's token: its stream's code
    size_t connections = 0;
    size_t players = 0;
    size_t watchers = 0;
    size_t streamBytes = 0;  // held in all streams
    int64_t nowMs = 0;       // the last time the program gave
    ServerCounts counts;

    State(ServerIo& io, const Limits& limits, const CookieJar& cookies)
        : io(io), limits(limits), cookies(cookies), addresses(limits.maxAddresses) {}

    void Send(const Link& to, std::span<const uint8_t> bytes) {
        if (to.web) {
            io.SendWeb(to.connection, bytes);
        } else {
            io.SendDatagram(to.address, bytes);
        }
    }
    void SendError(const Link& to, ErrorCode error, uint8_t about) { Send(to, WriteError(error, about)); }

    // Only an answer no longer than the request: an unread message may come from a forged address.
    void AnswerFault(const Link& from, const ReadResult& read, size_t size) {
        if (read.fault == ReadFault::NotOurs || size < kErrorSize) return;
        ErrorCode error = ErrorCode::Malformed;
        if (read.fault == ReadFault::BadVersion) error = ErrorCode::BadVersion;
        if (read.type == static_cast<uint8_t>(Type::Relay) && size > kMaxMessage) error = ErrorCode::TooLarge;
        SendError(from, error, read.type);
    }

    std::optional<SeatRef> SeatOfLink(const Link& link) {
        uint64_t token = 0;
        if (link.web) {
            auto found = webSeats.find(link.connection);
            if (found == webSeats.end()) return std::nullopt;
            token = found->second;
        } else {
            auto found = udpSeats.find(link.address);
            if (found == udpSeats.end()) return std::nullopt;
            token = found->second;
        }
        return *seats.Find(token);
    }

    // The seat a token names, when the message came over that seat's own link.
    Seat* SeatOfToken(const Token& token, const Link& from, Room** room, int* index) {
        SeatRef* found = seats.Find(Pack(token));
        if (!found) return nullptr;
        Seat& seat = found->room->seats[found->seat];
        if (!(seat.link == from)) return nullptr;
        *room = found->room;
        *index = found->seat;
        return &seat;
    }

    uint64_t NewToken() {
        for (;;) {
            Token token{};
            SecureRandom(token);
            uint64_t packed = Pack(token);
            if (packed != 0 && !seats.Contains(packed)) return packed;
        }
    }

    void TakeSeat(Room& room, int index, const Link& link, AddressRecord& record, const Address& local, int64_t nowMs) {
        Seat& seat = room.seats[index];
        seat = Seat{true, link, NewToken(), local, nowMs, &record};
        record.seats++;
        seats.Insert(seat.token, SeatRef{&room, index});
        if (link.web) {
            webSeats[link.connection] = seat.token;
        } else {
            udpSeats[link.address] = seat.token;
        }
        players++;
    }

    void SendPeer(const Room& room, int index) {
        const Seat& other = room.seats[1 - index];
        PeerInfo info{room.pairKey, static_cast<uint8_t>(index), other.link.web ? kPeerOnWeb : uint8_t{0},
                      other.link.address, other.local};
        Send(room.seats[index].link, WritePeer(info));
    }

    // Closes `room`; the players other than `leaver` are told that it left, or, when no one left
    // (-1: the room expired), that the room is gone.
    void CloseRoom(Room& room, int leaver, const std::string& why) {
        io.Log("room " + ToString(room.code) + " closed: " + why);
        for (int i = 0; i < 2; i++) {
            Seat& seat = room.seats[i];
            if (!seat.taken) continue;
            if (leaver < 0) {
                SendError(seat.link, ErrorCode::NotInRoom, static_cast<uint8_t>(Type::KeepAlive));
            } else if (i != leaver) {
                Send(seat.link, WritePeerLeft());
            }
            seats.Erase(seat.token);
            seat.record->seats--;
            if (seat.link.web) {
                webSeats.erase(seat.link.connection);
            } else {
                udpSeats.erase(seat.link.address);
            }
            players--;
        }
        if (AddressRecord* creator = addresses.Existing(room.creatorHost)) creator->rooms--;
        if (auto stream = streams.find(room.key); stream != streams.end()) {
            stream->second->open = false;
            stream->second->endMs = nowMs;
        }
        rooms.erase(room.key);
    }

    void ForgetWatcher(const Address& address) {
        watchers--;
        if (AddressRecord* record = addresses.Existing(HostOf(address))) record->watchers--;
    }

    void DropStream(uint64_t key) {
        Watched& stream = *streams.at(key);
        for (const auto& [address, heard] : stream.watchers) ForgetWatcher(address);
        if (stream.hostToken) streamHosts.erase(stream.hostToken);
        streamBytes -= stream.bytes.size();
        streams.erase(key);
    }

    // A chunk of the host's stream, from `offset` on: what it adds is kept, stamped with the time.
    void StreamIn(const Link& link, const Message& m, int64_t nowMs) {
        constexpr uint8_t kStream = static_cast<uint8_t>(Type::Stream);
        Room* room = nullptr;
        int index = 0;
        uint64_t key = 0;
        if (Seat* seat = SeatOfToken(m.token, link, &room, &index); seat && index == 0) {  // only the host streams
            seat->lastHeardMs = nowMs;
            key = room->key;
            std::unique_ptr<Watched>& slot = streams[key];
            if (!slot) slot = std::make_unique<Watched>();
            if (!slot->hostToken) {
                slot->hostToken = seat->token;
                slot->host = link;
                streamHosts[seat->token] = key;
            }
        } else if (auto host = streamHosts.find(Pack(m.token)); host != streamHosts.end()) {
            // Its room has closed (the other player left first): the host may still finish its stream.
            key = host->second;
            Watched& stream = *streams.at(key);
            if (!(stream.host == link) || nowMs - stream.endMs >= kHostGraceMs) {
                return SendError(link, ErrorCode::NotInRoom, kStream);
            }
        } else {
            return SendError(link, ErrorCode::NotInRoom, kStream);
        }
        Watched& stream = *streams.at(key);
        std::string code = ToString(room ? room->code : CodeOfKey(key));
        size_t end = size_t{m.offset} + m.payload.size();
        if (end > kMaxStreamBytes) return SendError(link, ErrorCode::TooLarge, kStream);
        if (m.offset <= stream.bytes.size() && end > stream.bytes.size()) {
            size_t fresh = end - stream.bytes.size();
            if (streamBytes + fresh > limits.streamBytesInAll) return SendError(link, ErrorCode::ServerFull, kStream);
            stream.bytes.insert(stream.bytes.end(), m.payload.end() - static_cast<std::ptrdiff_t>(fresh),
                                m.payload.end());
            streamBytes += fresh;
            counts.streamBytes += fresh;
            stream.arrivals.emplace_back(stream.bytes.size(), nowMs);
            if (stream.delayMs == -1) stream.delayMs = ReadDelay(stream.bytes);
            if (stream.delayMs == -2) {
                io.Log("room " + code + " refused a stream that does not open as one");
                DropStream(key);
                return SendError(link, ErrorCode::Malformed, kStream);
            }
        }
        if ((m.flags & kStreamLast) && end == stream.bytes.size() && !stream.finished) {
            stream.finished = true;
            io.Log("room " + code + " streamed whole: " + std::to_string(stream.bytes.size()) + " bytes");
        }
        Send(link, WriteStreamAck(static_cast<uint32_t>(stream.bytes.size()),
                                  static_cast<uint16_t>(std::min<size_t>(stream.watchers.size(), UINT16_MAX))));
    }

    // The stream of a room's code, made for a room that has not streamed yet; nullptr for none.
    Watched* StreamOfCode(const Code& code) {
        std::optional<Code> parsed = ParseCode(std::string_view(code.data(), code.size()));
        if (!parsed) return nullptr;
        uint64_t key = PackCode(*parsed);
        if (auto found = streams.find(key); found != streams.end()) return found->second.get();
        if (!rooms.count(key)) return nullptr;
        return (streams[key] = std::make_unique<Watched>()).get();
    }

    // A watcher asks for the stream from `offset`: up to kWatchBurst chunks of what the delay has released.
    void Watch(const Link& link, AddressRecord& record, const Message& m, int64_t nowMs) {
        constexpr uint8_t kWatch = static_cast<uint8_t>(Type::Watch);
        // A WebSocket's address was checked by TCP's own handshake.
        if (!link.web && !cookies.Check(m.cookie, link.address, nowMs)) {
            return Send(link, WriteCookie(cookies.Make(link.address, nowMs)));  // smaller than the ask
        }
        if (!record.wrongCodes.HasToken(limits.wrongCodes, nowMs))
            return SendError(link, ErrorCode::RateLimited, kWatch);
        Watched* stream = StreamOfCode(m.code);
        if (!stream) {
            record.wrongCodes.Take(limits.wrongCodes, nowMs);
            return SendError(link, ErrorCode::NoSuchRoom, kWatch);
        }
        auto [watcher, fresh] = stream->watchers.try_emplace(link.address, nowMs);
        if (fresh) {
            if (watchers >= limits.maxWatchers || stream->watchers.size() > limits.watchersPerRoom ||
                record.watchers >= limits.watchersPerAddress) {
                stream->watchers.erase(watcher);
                return SendError(link, ErrorCode::WatchersFull, kWatch);
            }
            watchers++;
            record.watchers++;
        }
        watcher->second = nowMs;
        size_t released = stream->Released(nowMs);
        size_t at = m.offset;
        for (int sent = 0; sent < kWatchBurst; sent++) {
            size_t size = at < released ? std::min(kMaxStreamChunk, released - at) : 0;
            bool complete = stream->Whole(nowMs) && released == stream->bytes.size() && at + size == released;
            std::span<const uint8_t> chunk =
                size ? std::span(stream->bytes.data() + at, size) : std::span<const uint8_t>();
            Send(link, WriteWatchData(m.offset > released ? m.offset : static_cast<uint32_t>(at),
                                      complete ? kWatchComplete : 0, chunk));
            counts.watchedBytes += size;
            at += size;
            if (at >= released) break;
        }
    }

    void Create(const Link& link, AddressRecord& record, const Message& m, int64_t nowMs) {
        if (std::optional<SeatRef> held = SeatOfLink(link)) {
            Room& room = *held->room;
            if (held->seat == 0 && !room.paired()) {
                // The answer to an earlier Create was lost: the same room again.
                Send(link, WriteCreated(room.code, Unpack(room.seats[0].token)));
                return;
            }
            CloseRoom(room, held->seat, Describe(link) + " left for a new room");
        }
        if (!record.requests.Take(limits.requests, nowMs))
            return SendError(link, ErrorCode::RateLimited, static_cast<uint8_t>(Type::Create));
        if (rooms.size() >= limits.maxRooms || record.rooms >= limits.roomsPerAddress) {
            return SendError(link, ErrorCode::ServerFull, static_cast<uint8_t>(Type::Create));
        }
        auto room = std::make_unique<Room>();
        for (int draw = 0; draw < kCodeDraws && !room->key; draw++) {
            std::array<uint8_t, 32> random{};
            SecureRandom(random);
            std::optional<Code> code = CodeFromBytes(random);
            if (code && !rooms.count(PackCode(*code)) && !streams.count(PackCode(*code))) {
                room->code = *code;
                room->key = PackCode(*code);
            }
        }
        if (!room->key) return SendError(link, ErrorCode::ServerFull, static_cast<uint8_t>(Type::Create));
        SecureRandom(room->pairKey);
        room->createdMs = nowMs;
        room->creatorHost = HostOf(link.address);
        record.rooms++;
        Room& made = *room;
        rooms.emplace(made.key, std::move(room));
        TakeSeat(made, 0, link, record, m.localAddress, nowMs);
        io.Log("room " + ToString(made.code) + " created by " + Describe(link));
        Send(link, WriteCreated(made.code, Unpack(made.seats[0].token)));
    }

    void Join(const Link& link, AddressRecord& record, const Message& m, int64_t nowMs) {
        if (std::optional<SeatRef> held = SeatOfLink(link)) {
            Room& room = *held->room;
            if (held->seat == 1 && room.code == m.code) {
                // The answer to an earlier Join was lost: tell it again.
                Send(link, WriteJoined(room.code, Unpack(room.seats[1].token)));
                SendPeer(room, 1);
                return;
            }
            CloseRoom(room, held->seat, Describe(link) + " left for another room");
        }
        constexpr uint8_t kJoin = static_cast<uint8_t>(Type::Join);
        if (!record.requests.Take(limits.requests, nowMs) || !record.wrongCodes.HasToken(limits.wrongCodes, nowMs)) {
            return SendError(link, ErrorCode::RateLimited, kJoin);
        }
        std::optional<Code> code = ParseCode(std::string_view(m.code.data(), m.code.size()));
        auto found = code ? rooms.find(PackCode(*code)) : rooms.end();
        if (found == rooms.end()) {
            record.wrongCodes.Take(limits.wrongCodes, nowMs);
            return SendError(link, ErrorCode::NoSuchRoom, kJoin);
        }
        Room& room = *found->second;
        if (room.paired()) {
            io.Log("room " + ToString(room.code) + " refused a third player from " + Describe(link));
            return SendError(link, ErrorCode::RoomFull, kJoin);
        }
        TakeSeat(room, 1, link, record, m.localAddress, nowMs);
        io.Log("room " + ToString(room.code) + " joined by " + Describe(link));
        Send(link, WriteJoined(room.code, Unpack(room.seats[1].token)));
        SendPeer(room, 0);
        SendPeer(room, 1);
    }

    void Relay(const Link& link, const Message& m, std::span<uint8_t> bytes, int64_t nowMs) {
        constexpr uint8_t kRelay = static_cast<uint8_t>(Type::Relay);
        Room* room = nullptr;
        int index = 0;
        if (m.payload.size() > kMaxPayload) return SendError(link, ErrorCode::TooLarge, kRelay);
        Seat* seat = SeatOfToken(m.token, link, &room, &index);
        if (!seat) return SendError(link, ErrorCode::NotInRoom, kRelay);
        PassOn(*room, index, bytes, nowMs);
    }

    // A Relay from a seat: Relayed to the other player, once there is one.
    void PassOn(Room& room, int index, std::span<uint8_t> bytes, int64_t nowMs) {
        room.seats[index].lastHeardMs = nowMs;
        if (!room.paired()) return;
        // Relayed is the Relay with its token cut: the header moves over the token, the payload stays.
        std::span<uint8_t> relayed = bytes.subspan(kTokenSize);
        WriteHeader(relayed, Type::Relayed);
        counts.relayedDatagrams++;
        counts.relayedBytes += bytes.size() - kRelayOverhead;
        Send(room.seats[1 - index].link, relayed);
    }

    // The duel's own datagrams, nearly all the server sees, by the shortest way: a well-formed
    // Relay whose token names a seat of this very address is rated by the record the seat holds
    // and passed on, with no lookup of the address. Anything else goes the whole way (false).
    bool RelayForSeat(const Address& from, std::span<uint8_t> bytes, int64_t nowMs) {
        if (bytes.size() < kRelayOverhead || bytes.size() > kMaxMessage || bytes[0] != kMagic0 || bytes[1] != kMagic1 ||
            bytes[2] != kProtocolVersion || bytes[3] != static_cast<uint8_t>(Type::Relay)) {
            return false;
        }
        SeatRef* ref = seats.Find(Pack(bytes.subspan(kHeaderSize, kTokenSize)));
        if (!ref) return false;
        Seat& seat = ref->room->seats[ref->seat];
        if (seat.link.web || !(seat.link.address == from)) return false;
        AddressRecord& record = *seat.record;
        record.lastSeenMs = nowMs;
        if (record.datagrams.Take(limits.datagrams, nowMs)) PassOn(*ref->room, ref->seat, bytes, nowMs);
        return true;
    }

    void KeepAlive(const Link& link, const Message& m, int64_t nowMs) {
        Room* room = nullptr;
        int index = 0;
        Seat* seat = SeatOfToken(m.token, link, &room, &index);
        if (!seat) return SendError(link, ErrorCode::NotInRoom, static_cast<uint8_t>(Type::KeepAlive));
        seat->lastHeardMs = nowMs;
        auto stream = streams.find(room->key);
        size_t watching = stream == streams.end() ? 0 : std::min<size_t>(stream->second->watchers.size(), UINT16_MAX);
        Send(link, WriteKeptAlive(room->paired() ? 1 : 0, static_cast<uint16_t>(watching)));
    }

    void Leave(const Link& link, const Message& m) {
        Room* room = nullptr;
        int index = 0;
        if (SeatOfToken(m.token, link, &room, &index)) CloseRoom(*room, index, Describe(link) + " left");
    }

    void Handle(const Link& link, std::span<uint8_t> bytes, int64_t nowMs) {
        this->nowMs = nowMs;
        AddressRecord* record = addresses.Find(HostOf(link.address), nowMs);
        if (!record || !record->datagrams.Take(limits.datagrams, nowMs)) return;
        ReadResult read = ReadMessage(bytes);
        if (!read.message) return AnswerFault(link, read, bytes.size());
        const Message& m = *read.message;
        switch (m.type) {
            case Type::Hello:
                if (!record->requests.HasToken(limits.requests, nowMs)) {
                    return SendError(link, ErrorCode::RateLimited, static_cast<uint8_t>(Type::Hello));
                }
                return Send(link, WriteCookie(cookies.Make(link.address, nowMs)));
            case Type::Create:
            case Type::Join:
                // A WebSocket's address was checked by TCP's own handshake.
                if (!link.web && !cookies.Check(m.cookie, link.address, nowMs)) {
                    return SendError(link, ErrorCode::StaleCookie, static_cast<uint8_t>(m.type));
                }
                return m.type == Type::Create ? Create(link, *record, m, nowMs) : Join(link, *record, m, nowMs);
            case Type::Relay:
                return Relay(link, m, bytes, nowMs);
            case Type::KeepAlive:
                return KeepAlive(link, m, nowMs);
            case Type::Leave:
                return Leave(link, m);
            case Type::Stream:
                return StreamIn(link, m, nowMs);
            case Type::Watch:
                return Watch(link, *record, m, nowMs);
            default:
                return;  // the server's own answers and the players' punches are not for it
        }
    }

    void Tick(int64_t nowMs) {
        this->nowMs = nowMs;
        std::vector<std::pair<Room*, int>> silent;
        std::vector<Room*> expired;
        for (auto& [key, room] : rooms) {
            int quiet = -1;
            for (int i = 0; i < 2; i++) {
                const Seat& seat = room->seats[i];
                if (seat.taken && nowMs - seat.lastHeardMs >= limits.playerSilenceMs) quiet = i;
            }
            if (quiet >= 0) {
                silent.emplace_back(room.get(), quiet);
            } else if (!room->paired() && nowMs - room->createdMs >= limits.waitingRoomMs) {
                expired.push_back(room.get());
            }
        }
        for (auto [room, index] : silent) CloseRoom(*room, index, Describe(room->seats[index].link) + " went silent");
        for (Room* room : expired) CloseRoom(*room, -1, "expired with no second player");
        ExpireWatching(nowMs);
        addresses.Forget(nowMs, limits.addressQuietMs);
    }

    // Watchers that stopped asking go; a closed room's stream goes once its last byte is long released.
    void ExpireWatching(int64_t nowMs) {
        std::vector<uint64_t> over;
        for (auto& [key, stream] : streams) {
            for (auto watcher = stream->watchers.begin(); watcher != stream->watchers.end();) {
                if (nowMs - watcher->second < limits.watcherSilenceMs) {
                    ++watcher;
                    continue;
                }
                ForgetWatcher(watcher->first);
                watcher = stream->watchers.erase(watcher);
            }
            int64_t lingers = std::max<int64_t>(stream->delayMs, 0) + kHostGraceMs + limits.streamLingerMs;
            if (!stream->open && nowMs - stream->endMs >= lingers) {
                over.push_back(key);
            }
        }
        for (uint64_t key : over) DropStream(key);
    }
};

RoomServer::RoomServer(ServerIo& io, const Limits& limits) : state_(std::make_unique<State>(io, limits, CookieJar())) {}
RoomServer::RoomServer(ServerIo& io, const Limits& limits, const std::array<uint8_t, 16>& cookieKey)
    : state_(std::make_unique<State>(io, limits, CookieJar(cookieKey))) {}
RoomServer::~RoomServer() = default;

void RoomServer::OnDatagram(const Address& from, std::span<uint8_t> bytes, int64_t nowMs) {
    if (state_->RelayForSeat(from, bytes, nowMs)) return;
    state_->Handle(Link{false, from, 0}, bytes, nowMs);
}

bool RoomServer::AdmitConnection(const Address& from, int64_t nowMs) {
    State& s = *state_;
    AddressRecord* record = s.addresses.Find(HostOf(from), nowMs);
    if (!record || s.connections >= s.limits.maxConnections || record->connections >= s.limits.connectionsPerAddress) {
        return false;
    }
    record->connections++;
    s.connections++;
    return true;
}

void RoomServer::ReleaseConnection(const Address& from) {
    State& s = *state_;
    if (AddressRecord* record = s.addresses.Existing(HostOf(from))) record->connections--;
    s.connections--;
}

void RoomServer::OnWebMessage(uint64_t connection, const Address& from, std::span<const uint8_t> bytes, int64_t nowMs) {
    // The relay writes over its bytes, as over a datagram's.
    std::array<uint8_t, kMaxMessage + 1> copy;
    size_t size = std::min(bytes.size(), copy.size());
    std::copy_n(bytes.begin(), size, copy.begin());  // an empty message has no bytes to point at
    state_->Handle(Link{true, from, connection}, std::span(copy.data(), size), nowMs);
}

void RoomServer::OnWebGone(uint64_t connection) {
    State& s = *state_;
    auto found = s.webSeats.find(connection);
    if (found == s.webSeats.end()) return;
    SeatRef ref = *s.seats.Find(found->second);
    s.CloseRoom(*ref.room, ref.seat, Describe(ref.room->seats[ref.seat].link) + " closed its WebSocket");
}

void RoomServer::Tick(int64_t nowMs) { state_->Tick(nowMs); }

std::string RoomServer::StatsJson() const {
    const State& s = *state_;
    return "{\"rooms\":" + std::to_string(s.rooms.size()) + ",\"players\":" + std::to_string(s.players) +
           ",\"relayedDatagrams\":" + std::to_string(s.counts.relayedDatagrams) +
           ",\"relayedBytes\":" + std::to_string(s.counts.relayedBytes) +
           ",\"connections\":" + std::to_string(s.connections) + ",\"watchers\":" + std::to_string(s.watchers) +
           ",\"streamBytes\":" + std::to_string(s.streamBytes) + "}";
}

size_t RoomServer::rooms() const { return state_->rooms.size(); }
size_t RoomServer::players() const { return state_->players; }
size_t RoomServer::watchers() const { return state_->watchers; }
const ServerCounts& RoomServer::counts() const { return state_->counts; }

}  // namespace server

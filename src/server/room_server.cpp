#include "server/room_server.h"

#include <algorithm>
#include <array>
#include <vector>

#include "server/room_code.h"
#include "server/secure_random.h"
#include "server/token_table.h"

namespace server {

namespace {

constexpr int kCodeDraws = 16;  // tries for a code no open room has; with 887 million codes one is plenty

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
    std::unordered_map<uint64_t, std::unique_ptr<Room>> rooms;    // by code
    TokenTable<SeatRef> seats;                                    // by token
    std::unordered_map<Address, uint64_t, AddressHash> udpSeats;  // a UDP address's token
    std::unordered_map<uint64_t, uint64_t> webSeats;              // a connection's token
    size_t connections = 0;
    size_t players = 0;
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
        rooms.erase(room.key);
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
            if (code && !rooms.count(PackCode(*code))) {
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
        Send(link, WriteKeptAlive(room->paired() ? 1 : 0));
    }

    void Leave(const Link& link, const Message& m) {
        Room* room = nullptr;
        int index = 0;
        if (SeatOfToken(m.token, link, &room, &index)) CloseRoom(*room, index, Describe(link) + " left");
    }

    void Handle(const Link& link, std::span<uint8_t> bytes, int64_t nowMs) {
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
            default:
                return;  // the server's own answers and the players' punches are not for it
        }
    }

    void Tick(int64_t nowMs) {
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
        addresses.Forget(nowMs, limits.addressQuietMs);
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
    s.CloseRoom(*ref.room, ref.seat, Describe(ref.room->seats[ref.seat].link) + " closed its page");
}

void RoomServer::Tick(int64_t nowMs) { state_->Tick(nowMs); }

std::string RoomServer::StatsJson() const {
    const State& s = *state_;
    return "{\"rooms\":" + std::to_string(s.rooms.size()) + ",\"players\":" + std::to_string(s.players) +
           ",\"relayedDatagrams\":" + std::to_string(s.counts.relayedDatagrams) +
           ",\"relayedBytes\":" + std::to_string(s.counts.relayedBytes) +
           ",\"connections\":" + std::to_string(s.connections) + "}";
}

size_t RoomServer::rooms() const { return state_->rooms.size(); }
size_t RoomServer::players() const { return state_->players; }
const ServerCounts& RoomServer::counts() const { return state_->counts; }

}  // namespace server

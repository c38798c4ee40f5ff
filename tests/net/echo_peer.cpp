#include "net/echo_peer.h"

#include <algorithm>

#include "net/link.h"

namespace online_test {

namespace {
constexpr uint32_t kQuietMilliseconds = 5000;  // the other side has gone
constexpr uint32_t kResendFrames = 32;         // of ours in one go, as a datagram carries
}  // namespace

EchoEnd Echo(net::Transport& link, const EchoScript& script) {
    EchoEnd end;
    uint32_t next = 0;                       // the other side's next frame
    uint32_t hashFrame = net::kNoHashFrame;  // the other side's newest hash, sent back
    uint64_t hash = 0;
    while (std::optional<net::LinkEvent> event = net::Poll(link, kQuietMilliseconds)) {
        if (event->kind == net::LinkEvent::Kind::Left) break;
        if (event->kind != net::LinkEvent::Kind::Message) continue;
        const net::Message& message = event->message;
        if (message.kind == net::Message::Kind::Disagree) {
            // With no machine, it has no state to send or take: the two cannot be set alike.
            end.disagreedAt = message.disagree.frame;
            net::Send(link, net::MakeMended(message.disagree.frame, message.disagree.frame, false));
            link.Flush();
            continue;
        }
        if (message.kind != net::Message::Kind::Input) continue;
        const net::Input& input = message.input;
        for (size_t i = 0; i < input.frames.size(); i++) next += input.first + i == next;
        if (input.hashFrame != net::kNoHashFrame && (hashFrame == net::kNoHashFrame || input.hashFrame > hashFrame)) {
            hashFrame = input.hashFrame;
            bool lie = script.lieAt && hashFrame >= *script.lieAt;
            hash = lie ? ~input.stateHash : input.stateHash;
        }
        // Ours up to the frame before the other side's newest: as if one frame behind it.
        net::Input answer{next ? next - 1 : 0, 0, next, 0, hashFrame, hash, {}};
        answer.first = std::max(input.received, next > kResendFrames ? next - kResendFrames : 0);
        for (uint32_t frame = answer.first; frame < next; frame++) {
            auto mine = script.input.find(frame);
            answer.frames.push_back(mine == script.input.end() ? std::vector<host::InputEvent>{} : mine->second);
        }
        if (answer.first > answer.frame) answer.first = answer.frame;
        net::SendUnreliable(link, net::MakeInput(answer));
        link.Flush();
    }
    end.framesAnswered = next;
    return end;
}

}  // namespace online_test

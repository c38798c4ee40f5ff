#include "net/echo_peer.h"

#include <algorithm>

#include "net/link.h"

namespace online_test {

namespace {
constexpr uint32_t kQuietMilliseconds = 5000;  // the other side has gone
constexpr uint32_t kResendFrames = 32;         // of ours in one go, as lockstep does
}  // namespace

EchoEnd Echo(net::Transport& link, const EchoScript& script) {
    EchoEnd end;
    std::vector<uint64_t> hashes;  // ours, frame by frame: the other side's, or not
    uint32_t next = 0;             // the other side's next frame
    while (std::optional<net::LinkEvent> event = net::Poll(link, kQuietMilliseconds)) {
        if (event->kind == net::LinkEvent::Kind::Left) break;
        if (event->kind != net::LinkEvent::Kind::Message) continue;
        const net::Message& message = event->message;
        if (message.kind == net::Message::Kind::Disagree) {
            end.disagreedAt = message.disagree.frame;
            continue;
        }
        if (message.kind != net::Message::Kind::Input) continue;
        if (message.input.frame == next) {
            bool lie = script.lieAt && next >= *script.lieAt;
            hashes.push_back(lie ? ~message.input.stateHash : message.input.stateHash);
            next++;
        }
        uint32_t first = std::max(message.input.received, next > kResendFrames ? next - kResendFrames : 0);
        for (uint32_t frame = first; frame < next; frame++) {
            auto input = script.input.find(frame);
            std::vector<host::InputEvent> events =
                input == script.input.end() ? std::vector<host::InputEvent>{} : input->second;
            net::SendUnreliable(link, net::MakeInput(frame, next, hashes[frame], events));
        }
        link.Flush();
    }
    end.framesAnswered = next;
    return end;
}

}  // namespace online_test

/*
 * Serves a connection through completion handlers that hold a shared_ptr to their session, so a
 * session lives at least as long as an operation is pending. HttpSession goes round Read, Answer
 * and Reply until an error or a response without keep-alive. An upgrade on /ws moves its stream
 * into a WebSocketSession, which passes messages to the rooms and queues what they send back. Both
 * share one Admission.
 */
#include "server/web_session.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "server/server_app.h"
#include "server/web_files.h"

namespace server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using boost::asio::ip::tcp;

namespace {

constexpr auto kServerName = "airbrawl-server";
constexpr auto kWebSocketPath = "/ws";

// Holds the admitted connection's count until the last session using it ends.
struct Admission {
    Admission(ServerApp& app, const Address& from) : app(app), from(from) {}
    // A copy would release the same address twice, so the sessions share one object through a
    // shared_ptr.
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;
    ~Admission() { app.rooms().ReleaseConnection(from); }

    ServerApp& app;
    Address from;
};

// One read and one write are pending at most: Beast allows no second async_write while one runs,
// so messages wait in queue_, whose front is the one being written.
class WebSocketSession : public WebPeer, public std::enable_shared_from_this<WebSocketSession> {
public:
    WebSocketSession(ServerApp& app, beast::tcp_stream&& stream, std::shared_ptr<Admission> admission)
        : app_(app), socket_(std::move(stream)), admission_(std::move(admission)) {}

    ~WebSocketSession() override {
        // Still 0 when the handshake failed, and then there is no peer to remove.
        if (connection_) app_.RemoveWebPeer(connection_);
    }

    void Start(http::request<http::string_body> request) {
        // The deadline HttpSession set on this stream would otherwise run on into the WebSocket,
        // which has timeouts of its own.
        beast::get_lowest_layer(socket_).expires_never();
        socket_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        socket_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { response.set(http::field::server, kServerName); }));
        socket_.read_message_max(kMaxMessage);
        socket_.binary(true);
        socket_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return;
            // The peer is made known only after the handshake, so no Send comes before the socket
            // can take it.
            self->connection_ = self->app_.AddWebPeer(self);
            self->Read();
        });
    }

    void Send(std::span<const uint8_t> bytes) override {
        // A page that reads slower than its peer writes loses messages, as a datagram would be lost.
        if (queue_.size() >= kMaxQueuedMessages || closing_) return;
        // Adding at the end of a deque leaves its other elements where they are, which the running
        // write needs for its buffer.
        queue_.emplace_back(bytes.begin(), bytes.end());
        // A size of 1 means that no write was running; otherwise the running write's handler goes
        // on to this message.
        if (queue_.size() == 1) Write();
    }

private:
    void Read() {
        socket_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return;  // closed, or failed with 1009 for a message over the limit
            if (!self->socket_.got_binary()) return self->Close(websocket::close_code::bad_payload);
            // A flat_buffer holds the message in one piece, so one span covers it, valid until the
            // consume below.
            auto data = self->buffer_.cdata();
            self->app_.rooms().OnWebMessage(self->connection_, self->admission_->from,
                                            std::span(static_cast<const uint8_t*>(data.data()), data.size()),
                                            self->app_.NowMs());
            // Without this the next message would be appended to the one just handled.
            self->buffer_.consume(self->buffer_.size());
            self->Read();
        });
    }

    void Write() {
        const std::vector<uint8_t>& next = queue_.front();
        // The buffer only refers to the front message, so that is popped when the write has ended
        // and not before. After an error it stays, and the queue, never empty again, lets Send
        // start no other write.
        socket_.async_write(boost::asio::buffer(next), [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return;
            self->queue_.pop_front();
            if (!self->queue_.empty()) self->Write();
        });
    }

    void Close(websocket::close_code code) {
        // Set before the close begins, so that Send drops whatever comes from here on.
        closing_ = true;
        socket_.async_close(code, [self = shared_from_this()](beast::error_code) {});
    }

    ServerApp& app_;
    websocket::stream<beast::tcp_stream> socket_;
    std::shared_ptr<Admission> admission_;
    beast::flat_buffer buffer_;
    std::deque<std::vector<uint8_t>> queue_;
    uint64_t connection_ = 0;
    bool closing_ = false;
};

// The next request is read only once the reply to the last is written, so replies keep the order
// of the requests; bytes of a request that came early wait in buffer_.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(ServerApp& app, tcp::socket&& socket, const Address& from)
        : app_(app), stream_(std::move(socket)), admission_(std::make_shared<Admission>(app, from)) {}

    void Read() {
        // A parser reads a single message, so each request gets a new one. With a body limit of 0
        // a request that carries a body fails the read.
        parser_.emplace();
        parser_->header_limit(kMaxRequestHeader);
        parser_->body_limit(0);
        stream_.expires_after(std::chrono::seconds(kRequestSeconds));
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return;
            self->Answer(self->parser_->release());
        });
    }

private:
    void Answer(http::request<http::string_body> request) {
        if (websocket::is_upgrade(request)) {
            if (request.target() != kWebSocketPath)
                return Reply(Text(request, http::status::not_found, "no such page\n"));
            // stream_ is moved from here on, so this path must neither Reply nor Read; the
            // HttpSession ends with its handler while the new session keeps the Admission.
            auto session = std::make_shared<WebSocketSession>(app_, std::move(stream_), admission_);
            session->Start(std::move(request));
            return;
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            return Reply(Text(request, http::status::method_not_allowed, "only GET and HEAD\n"));
        }
        std::string_view target(request.target().data(), request.target().size());
        // "/stats?x" counts as well, but "/stats2" goes on to the files.
        if (target == "/stats" || target.starts_with("/stats?")) {
            auto response = Text(request, http::status::ok, app_.rooms().StatsJson() + "\n");
            response.set(http::field::content_type, "application/json");
            response.set(http::field::cache_control, "no-store");
            return Reply(std::move(response));
        }
        std::optional<std::string> name = WebFileName(target);
        std::optional<OpenWebFile> file;
        // A negative folder descriptor means that no files are served; that, a refused name and a
        // failed open all get the same 404.
        if (name && app_.webFolderFd() >= 0) file = OpenInFolder(app_.webFolderFd(), *name);
        if (!file) return Reply(Text(request, http::status::not_found, "no such file\n"));
        ServeFile(request, *name, *file);
    }

    http::response<http::string_body> Text(const http::request<http::string_body>& request, http::status status,
                                           std::string body) {
        http::response<http::string_body> response{status, request.version()};
        response.set(http::field::server, kServerName);
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.keep_alive(request.keep_alive());
        if (request.method() != http::verb::head) response.body() = std::move(body);
        // Takes Content-Length from the body, so it has to follow the body's assignment.
        response.prepare_payload();
        return response;
    }

    // Takes over file.fd: the beast::file closes it when the body that holds it goes, whether
    // after an error, a HEAD or the finished write.
    void ServeFile(const http::request<http::string_body>& request, const std::string& name, OpenWebFile file) {
        http::file_body::value_type body;
        beast::file handle;
        handle.native_handle(file.fd);
        beast::error_code ec;
        body.reset(std::move(handle), ec);
        if (ec) return Reply(Text(request, http::status::internal_server_error, "cannot read the file\n"));
        http::response<http::file_body> response{std::piecewise_construct, std::make_tuple(std::move(body)),
                                                 std::make_tuple(http::status::ok, request.version())};
        response.set(http::field::server, kServerName);
        response.set(http::field::content_type, std::string(ContentType(name)));
        response.set("X-Content-Type-Options", "nosniff");
        // A browser may keep the file but must ask again before using it, so a new build is picked
        // up.
        response.set(http::field::cache_control, "no-cache");
        response.keep_alive(request.keep_alive());
        response.content_length(file.size);
        if (request.method() == http::verb::head) {
            // An empty_body sends no content, while the copied header still gives the type and
            // length a GET would get.
            http::response<http::empty_body> head{http::status::ok, request.version()};
            head.base() = response.base();
            head.content_length(file.size);
            return Reply(std::move(head));
        }
        Reply(std::move(response));
    }

    template <class Body>
    void Reply(http::response<Body>&& response) {
        // async_write does not copy the message, so the handler holds it until the last byte is
        // out.
        auto shared = std::make_shared<http::response<Body>>(std::move(response));
        bool again = shared->keep_alive();
        stream_.expires_after(std::chrono::seconds(kRequestSeconds));
        http::async_write(stream_, *shared, [self = shared_from_this(), shared, again](beast::error_code ec, size_t) {
            if (ec || !again) {
                beast::error_code ignored;
                // Closes only the sending side, after what was written; with no further Read the
                // session then ends.
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                return;
            }
            self->Read();
        });
    }

    ServerApp& app_;
    beast::tcp_stream stream_;
    std::shared_ptr<Admission> admission_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

}  // namespace

// The temporary pointer is gone after this line; from then on the handler that Read starts keeps
// the session alive.
void StartHttpSession(ServerApp& app, tcp::socket socket, const Address& from) {
    std::make_shared<HttpSession>(app, std::move(socket), from)->Read();
}

}  // namespace server

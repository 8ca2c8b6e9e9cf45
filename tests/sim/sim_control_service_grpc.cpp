// The control service on grpc++'s synchronous server: each call runs in a
// thread of the server's, beside the engine's Qt event loop, and reads the
// guest's state from the simulator's files as adb's server does.
#include "sim_control_service.h"

#include "adb_socket.h"
#include "emulator_controller.grpc.pb.h"
#include "guest_input.h"
#include "screen_picture.h"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <string_view>
#include <thread>

namespace sim {

namespace {

namespace control = android::emulation::control;
using google::protobuf::Empty;
using grpc::ServerContext;
using grpc::Status;

std::string number(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

long long now_us() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The server may run several of these methods at once. The settings do not change and the other
// two members are atomic, so no lock is needed here. Each call checks the token before it reads or
// logs anything.
class Controller final : public control::EmulatorController::Service {
public:
    explicit Controller(const ControlSettings& settings) : settings_(settings) {}

    // Ends the streams that run, so that the server can shut down.
    void stop() { stopping_ = true; }

    Status getStatus(ServerContext* context, const Empty*, control::EmulatorStatus* status) override {
        if (!authorized(*context)) return refused();
        const sim_adb::Emulator& guest = settings_.guest;
        status->set_version(settings_.version);
        status->set_uptime(std::uint64_t(sim_adb::now_ms() - guest.started_ms));
        // Worked out afresh at every call, so a client can ask again until the guest has booted.
        status->set_booted(sim_adb::guest_booted(guest, sim_adb::Options(guest.avd_folder)));
        const sim_adb::Display display = sim_adb::display_of(guest.avd_folder);
        const auto entry = [&](const std::string& key, const std::string& value) {
            control::Entry* added = status->mutable_hardwareconfig()->add_entry();
            added->set_key(key);
            added->set_value(value);
        };
        // Taken from display_of and not from config.ini, so that the client gets the sizes the
        // screen is drawn with, also where the file leaves them out.
        entry("hw.lcd.width", std::to_string(display.width));
        entry("hw.lcd.height", std::to_string(display.height));
        entry("hw.lcd.density", std::to_string(display.density));
        // rfind at position 0 tests how the key begins. The hw.lcd. keys are left out because the
        // three above would otherwise appear twice.
        for (const auto& [key, value] : sim_adb::read_ini(sim_adb::fs::path(guest.avd_folder) / "config.ini"))
            if (key.rfind("hw.", 0) == 0 && key.rfind("hw.lcd.", 0) != 0) entry(key, value);
        return Status::OK;
    }

    Status getScreenshot(ServerContext* context, const control::ImageFormat* asked, control::Image* image) override {
        if (!authorized(*context)) return refused();
        // A proto3 enum field can carry a number that the enum does not name, so it is checked
        // before picture(), which would treat it as RGBA.
        if (!control::ImageFormat::ImgFormat_IsValid(asked->format())) return unknown_format();
        *image = picture(*asked, sim_adb::now_ms() / 1000);
        return Status::OK;
    }

    // A frame at once, then one whenever the screen changes: at new input,
    // and when its clock ticks.
    Status streamScreenshot(ServerContext* context, const control::ImageFormat* asked,
                            grpc::ServerWriter<control::Image>* frames) override {
        if (!authorized(*context)) return refused();
        if (!control::ImageFormat::ImgFormat_IsValid(asked->format())) return unknown_format();
        // Neither a log size nor a time is -1, so the first turn sends a frame.
        long long shown_input = -1, shown_second = -1;
        while (!context->IsCancelled() && !stopping_) {
            // Both are read before the picture is drawn. Input that arrives during the drawing
            // makes the next size differ and brings one more frame; read afterwards, it could be
            // counted as shown without being in the picture.
            const long long input = sim_adb::input_log_size(settings_.guest.port), second = sim_adb::now_ms() / 1000;
            if (input != shown_input || second != shown_second) {
                // Write returns false once the stream is broken, for instance when the client has
                // gone.
                if (!frames->Write(picture(*asked, second))) break;
                shown_input = input;
                shown_second = second;
            }
            // Sets how soon new input is seen, and also how soon the loop notices stop() or a
            // cancelled call.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return Status::OK;
    }

    Status sendTouch(ServerContext* context, const control::TouchEvent* event, Empty*) override {
        if (!authorized(*context)) return refused();
        log_touches(*event);
        return Status::OK;
    }

    Status sendKey(ServerContext* context, const control::KeyboardEvent* event, Empty*) override {
        if (!authorized(*context)) return refused();
        log_key(*event);
        return Status::OK;
    }

    Status setClipboard(ServerContext* context, const control::ClipData* clip, Empty*) override {
        if (!authorized(*context)) return refused();
        log("clipboard " + sim_adb::in_quotes(clip->text()));
        return Status::OK;
    }

    Status setGps(ServerContext* context, const control::GpsState* gps, Empty*) override {
        if (!authorized(*context)) return refused();
        log("gps lat=" + number(gps->latitude()) + " lon=" + number(gps->longitude()) + " alt=" + number(gps->altitude()));
        return Status::OK;
    }

    Status streamInputEvent(ServerContext* context, grpc::ServerReader<control::InputEvent>* events, Empty*) override {
        if (!authorized(*context)) return refused();
        // Read waits for the next event and returns false when the client has finished or the call
        // is cancelled. Events are logged in the order they came; one of another kind is passed
        // over without ending the stream.
        for (control::InputEvent event; events->Read(&event);) {
            if (event.has_key_event()) log_key(event.key_event());
            else if (event.has_touch_event()) log_touches(event.touch_event());
            else if (event.has_wheel_event())
                log("wheel dx=" + std::to_string(event.wheel_event().dx()) + " dy=" + std::to_string(event.wheel_event().dy()));
        }
        return Status::OK;
    }

private:
    bool authorized(const ServerContext& context) const {
        const auto found = context.client_metadata().find("authorization");
        // gRPC gives the value as a pointer and a length without a terminating zero, hence the
        // view. The whole value has to match, "Bearer " with its capital and one space included.
        return found != context.client_metadata().end() &&
               std::string_view(found->second.data(), found->second.size()) == "Bearer " + settings_.token;
    }

    static Status refused() { return Status(grpc::StatusCode::UNAUTHENTICATED, "Missing or invalid authorization token"); }
    static Status unknown_format() { return Status(grpc::StatusCode::INVALID_ARGUMENT, "Unknown image format"); }

    // Draws the guest anew from its input log and config.ini. The time is passed in, so that the
    // clock in the picture shows the very second that streamScreenshot compares. A width or height
    // of 0 sets no limit on that side.
    control::Image picture(const control::ImageFormat& asked, long long now_seconds) {
        const sim_adb::Emulator& guest = settings_.guest;
        const sim_adb::Frame frame =
            sim_adb::scaled_to_fit(sim_adb::screen_frame(guest.name, sim_adb::display_of(guest.avd_folder),
                                                         sim_adb::replay_input(guest.port), now_seconds),
                                   int(asked.width()), int(asked.height()));
        control::Image image;
        control::ImageFormat* format = image.mutable_format();
        format->set_format(asked.format());
        // The size after scaling, which may be less than was asked for on one side, as the shape
        // is kept. A client needs it to cut the raw bytes into rows.
        format->set_width(std::uint32_t(frame.width));
        format->set_height(std::uint32_t(frame.height));
        format->set_display(asked.display());
        format->mutable_rotation()->set_rotation(control::Rotation::PORTRAIT);
        // Rows top to bottom, as the frame has them: what clients show
        // unflipped, whatever the proto's comment says of bottom up.
        if (asked.format() == control::ImageFormat::PNG) {
            image.set_image(sim_adb::png_of(frame));
        } else if (asked.format() == control::ImageFormat::RGB888) {
            image.set_image(frame.rgb);
        } else {
            std::string rgba;
            // Four bytes for every three: each pixel gets an alpha of 255, which is opaque.
            rgba.reserve(frame.rgb.size() / 3 * 4);
            for (std::size_t at = 0; at < frame.rgb.size(); at += 3) rgba.append(frame.rgb, at, 3).push_back(char(0xff));
            image.set_image(std::move(rgba));
        }
        // One count for all streams and single screenshots, starting at 1, so a client may see
        // gaps when others ask as well.
        image.set_seq(++frames_);
        image.set_timestampus(std::uint64_t(now_us()));
        return image;
    }

    void log(const std::string& line) const { sim_adb::log_input(settings_.guest.port, line); }

    void log_touches(const control::TouchEvent& event) const {
        // One line per finger, so an event with two touches gives two lines, told apart by id.
        for (const control::Touch& touch : event.touches())
            log("touch x=" + std::to_string(touch.x()) + " y=" + std::to_string(touch.y()) +
                " pressure=" + std::to_string(touch.pressure()) + " id=" + std::to_string(touch.identifier()));
    }

    void log_key(const control::KeyboardEvent& event) const {
        const std::string type = control::KeyboardEvent::KeyEventType_Name(event.eventtype());
        // Text comes before a key value, and that before a key code; what ranks lower in the same
        // event is not logged. A text line carries no event type.
        if (!event.text().empty()) log("text " + sim_adb::in_quotes(event.text()));
        else if (!event.key().empty()) log("key key=" + sim_adb::key_value(event.key()) + " type=" + type);
        else
            log("key code=" + std::to_string(event.keycode()) +
                " codetype=" + control::KeyboardEvent::KeyCodeType_Name(event.codetype()) + " type=" + type);
    }

    // A copy, so the caller's settings need not outlive the service.
    const ControlSettings settings_;
    // Set by the thread that destroys the service and read by the threads that stream.
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint32_t> frames_{0};
};

class GrpcControlService final : public ControlService {
public:
    GrpcControlService(std::unique_ptr<Controller> controller, std::unique_ptr<grpc::Server> server, int port)
        : controller_(std::move(controller)), server_(std::move(server)), port_(port) {}

    ~GrpcControlService() override {
        // The flag has to come first: streams that run see it at their next turn and end by
        // themselves. Shutdown then waits for calls up to the deadline, one second, and cancels
        // those still open, such as a streamInputEvent whose client stays.
        controller_->stop();
        server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
    }

    int port() const override { return port_; }

private:
    // Declared before the server so that it is destroyed after it: the server holds a plain
    // pointer to the controller and may call it for as long as it exists.
    const std::unique_ptr<Controller> controller_;
    const std::unique_ptr<grpc::Server> server_;
    const int port_;
};

// Whether nothing listens on the port now: grpc++ would log its failure to
// bind one that is taken.
bool port_free(int port) {
    const int socket = sim_adb::listen_loopback(port, 1);
    if (socket < 0) return false;
    // The port has to be let go before grpc++ can bind it. Another process may take it in between,
    // which start_control_service notices from the bound port.
    sim_adb::close_socket(socket);
    return true;
}

}  // namespace

std::unique_ptr<ControlService> start_control_service(const ControlSettings& settings) {
    // Console port 5554 gives 8554 to 9553.
    const int first = settings.guest.port + 3000;
    for (int port = first; port <= first + 999; ++port) {
        if (!port_free(port)) continue;
        auto controller = std::make_unique<Controller>(settings);
        grpc::ServerBuilder builder;
        // Another emulator's service must not share the port.
        builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
        // BuildAndStart fills this in, not AddListeningPort, so it has to live until then. It
        // stays 0 if the binding fails.
        int bound = 0;
        builder.AddListeningPort("127.0.0.1:" + std::to_string(port), grpc::InsecureServerCredentials(), &bound);
        builder.RegisterService(controller.get());
        std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
        // If the start failed, the server, if there is one, and then the controller are released
        // at the end of this turn, and the next port is tried with new ones.
        if (server && bound == port) return std::make_unique<GrpcControlService>(std::move(controller), std::move(server), port);
    }
    return nullptr;
}

}  // namespace sim

// An X client that owns the CLIPBOARD the way the clipboard tests need an owner to behave:
//
//   clipboard_owner [--silent] [--retake-ms N] [--extra-forms N] [--offer FORM=TEXT]...
//
// It offers each FORM (in the order given) with its TEXT ("\n" and "\r" in TEXT stand for the
// line ends), answers TARGETS with those forms followed by N forms of no use to anyone, and with
// --silent never answers any request at all. With --retake-ms it takes the clipboard again, from
// a second window, every N ms. It prints "owner ready" once it owns the clipboard, and
// "owner took it again" at each retake, and runs until killed or until another client takes the
// clipboard while it does not retake it.
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Settings from the command line; retakeMs stays -1 without --retake-ms, which the main loop reads
// as never retaking and exiting once another client takes the clipboard.
struct Options
{
    bool silent = false;
    int retakeMs = -1;
    int extraForms = 0;
    std::vector<std::pair<std::string, std::string>> offers;
};

// Turns the two-character sequences backslash-n and backslash-r into a line feed and a carriage
// return; any other backslash, including a trailing one, is copied as is. Example: a\nb (four
// characters) becomes a, line feed, b.
std::string unescaped(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
            out += text[i + 1] == 'n' ? '\n' : '\r';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Each flag with a value consumes the next argument; a value flag given last without its value
// falls to the unknown-argument branch and exits with status 2.
Options parse(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--silent") {
            options.silent = true;
        } else if (arg == "--retake-ms" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number.
            options.retakeMs = std::atoi(argv[++i]);
        } else if (arg == "--extra-forms" && i + 1 < argc) {
            options.extraForms = std::atoi(argv[++i]);
        } else if (arg == "--offer" && i + 1 < argc) {
            const std::string offer = argv[++i];
            // Without '=' the whole argument is the form and the text is empty; only the first '='
            // splits, so TEXT may itself contain '='.
            const std::size_t equals = offer.find('=');
            options.offers.emplace_back(offer.substr(0, equals),
                                        equals == std::string::npos ? std::string() : unescaped(offer.substr(equals + 1)));
        } else {
            std::fprintf(stderr, "clipboard_owner: unknown argument %s\n", arg.c_str());
            std::exit(2);
        }
    }
    return options;
}

// Waits for the server's reply; gives XCB_ATOM_NONE when no reply comes.
xcb_atom_t intern(xcb_connection_t *connection, const std::string &name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);
    int screenNumber = 0;
    // DISPLAY selects the server; screenNumber receives the screen it names, used below to find
    // the root window.
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "clipboard_owner: cannot open the display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    // Ownership alternates between these two windows at each retake (owner = 1 - owner), so every
    // retake changes the owning window.
    std::vector<xcb_window_t> windows(2);
    for (xcb_window_t &window : windows) {
        window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    const xcb_atom_t clipboard = intern(connection, "CLIPBOARD");
    const xcb_atom_t targets = intern(connection, "TARGETS");
    // TARGETS lists itself first, then the offered forms in command-line order, then the extra
    // forms.
    std::vector<xcb_atom_t> listed{targets};
    std::vector<std::pair<xcb_atom_t, std::string>> offers;
    for (const auto &[form, text] : options.offers) {
        offers.emplace_back(intern(connection, form), text);
        listed.push_back(offers.back().first);
    }
    // Asked all at once: a long list takes one round trip, not one per name.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (int i = 0; i < options.extraForms; ++i) {
        const std::string name = "application/x-clipboard-owner-form-" + std::to_string(i);
        cookies.push_back(xcb_intern_atom(connection, false, uint16_t(name.size()), name.data()));
    }
    for (xcb_intern_atom_cookie_t cookie : cookies) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        listed.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
        std::free(reply);
    }

    // Index of the owning window in windows; own() reads it, so changing it before own() moves the
    // selection to the other window.
    std::size_t owner = 0;
    const auto own = [&] {
        xcb_set_selection_owner(connection, windows[owner], clipboard, XCB_CURRENT_TIME);
        xcb_flush(connection);
    };
    own();
    std::printf("owner ready\n");
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    // When retakeMs is -1 this time is never read, since the loop checks retakeMs before using it.
    Clock::time_point nextRetake = Clock::now() + std::chrono::milliseconds(options.retakeMs);
    for (;;) {
        int timeout = -1;
        if (options.retakeMs >= 0) {
            // Milliseconds left until the next retake, used as the poll timeout so the loop wakes
            // in time; at zero or below the clipboard is taken again before any event is handled.
            timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(nextRetake - Clock::now()).count());
            if (timeout <= 0) {
                owner = 1 - owner;
                own();
                std::printf("owner took it again\n");
                std::fflush(stdout);
                nextRetake = Clock::now() + std::chrono::milliseconds(options.retakeMs);
                continue;
            }
        }
        // Queued events are handled first; only an empty queue leads to blocking in poll on the
        // connection's socket, for the remaining retake time or without limit.
        xcb_generic_event_t *event = xcb_poll_for_event(connection);
        if (!event) {
            // A broken connection ends the program with status 1 instead of polling a dead socket
            // again.
            if (xcb_connection_has_error(connection))
                return 1;
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&fd, 1, timeout);
            continue;
        }
        // The high bit marks events sent with SendEvent; masking it handles those like events from
        // the server.
        const uint8_t type = event->response_type & 0x7f;
        // Losing the clipboard ends the program only when it does not retake; with retaking, the
        // loss is ignored and the clipboard is taken back on schedule.
        if (type == XCB_SELECTION_CLEAR && options.retakeMs < 0) {
            std::free(event);
            return 0;
        }
        // With --silent neither a property nor a notify is sent, so a requestor waits until its
        // own timeout.
        if (type == XCB_SELECTION_REQUEST && !options.silent) {
            const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(event);
            // A requestor that names no property gets the reply in a property named after the
            // target.
            xcb_atom_t property = request->property == XCB_ATOM_NONE ? request->target : request->property;
            if (request->target == targets) {
                // TARGETS is answered as a list of 32-bit ATOM items.
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, XCB_ATOM_ATOM,
                                    32, uint32_t(listed.size()), listed.data());
            } else {
                // Starts at None so that a form not on offer is refused: the notify then carries
                // property None.
                property = XCB_ATOM_NONE;
                // A form offered twice is written once per match in replace mode, so the last text
                // given wins.
                for (const auto &[form, text] : offers) {
                    if (form != request->target)
                        continue;
                    property = request->property == XCB_ATOM_NONE ? request->target : request->property;
                    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property, form, 8,
                                        uint32_t(text.size()), text.data());
                }
            }
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = property;
            // xcb_send_event takes a 32-byte event; the zeroed buffer of that size holds the
            // notify and pads the rest with zeros.
            char wire[32] = {};
            std::memcpy(wire, &notify, sizeof notify);
            // With an empty event mask the server delivers the notify to the client that created
            // the requestor window.
            xcb_send_event(connection, false, request->requestor, XCB_EVENT_MASK_NO_EVENT, wire);
            xcb_flush(connection);
        }
        std::free(event);
    }
}

// A native clipboard owner that misbehaves, for the Wayland clipboard's bad-input tests. It takes
// the CLIPBOARD through data-control (no window needed), prints "ready" once the compositor has
// it, and serves every request in its own way until another client copies:
//   hostile_clipboard_owner silent           offers a text and never writes it (nor closes)
//   hostile_clipboard_owner flood <bytes>    offers a text and writes that many bytes of it
//   hostile_clipboard_owner types <n> <text> offers <n> types with control characters in their
//                                            names, then the text under text/plain
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Owner
{
    std::string mode;
    long long floodBytes = 0;
    std::string text;
    wl_seat *seat = nullptr;
    zwlr_data_control_manager_v1 *manager = nullptr;
    std::vector<int> heldOpen;
    bool cancelled = false;
};

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    auto *owner = static_cast<Owner *>(data);
    if (std::strcmp(interface, "wl_seat") == 0 && !owner->seat)
        owner->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, "zwlr_data_control_manager_v1") == 0)
        owner->manager = static_cast<zwlr_data_control_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
}

void onGlobalRemove(void *, wl_registry *, uint32_t) {}

void writeAll(int fd, const char *bytes, size_t size)
{
    while (size > 0) {
        const ssize_t sent = write(fd, bytes, size);
        if (sent <= 0)
            return;
        bytes += sent;
        size -= size_t(sent);
    }
}

void onSend(void *data, zwlr_data_control_source_v1 *, const char *, int32_t fd)
{
    auto *owner = static_cast<Owner *>(data);
    if (owner->mode == "silent") {
        owner->heldOpen.push_back(fd); // the reader waits for bytes that never come
        return;
    }
    if (owner->mode == "flood") {
        const std::string chunk(64 * 1024, 'x');
        for (long long left = owner->floodBytes; left > 0; left -= static_cast<long long>(chunk.size()))
            writeAll(fd, chunk.data(), size_t(std::min<long long>(left, static_cast<long long>(chunk.size()))));
    } else {
        writeAll(fd, owner->text.data(), owner->text.size());
    }
    close(fd);
}

void onCancelled(void *data, zwlr_data_control_source_v1 *)
{
    static_cast<Owner *>(data)->cancelled = true;
}

} // namespace

int main(int argc, char *argv[])
{
    Owner owner;
    if (argc < 2)
        return 2;
    owner.mode = argv[1];
    if (owner.mode == "flood" && argc == 3)
        owner.floodBytes = std::atoll(argv[2]);
    else if (owner.mode == "types" && argc == 4)
        owner.text = argv[3];
    else if (owner.mode != "silent")
        return 2;

    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return 1;
    wl_registry *registry = wl_display_get_registry(display);
    static const wl_registry_listener registryListener = {&onGlobal, &onGlobalRemove};
    wl_registry_add_listener(registry, &registryListener, &owner);
    wl_display_roundtrip(display);
    if (!owner.seat || !owner.manager)
        return 1;

    zwlr_data_control_device_v1 *device = zwlr_data_control_manager_v1_get_data_device(owner.manager, owner.seat);
    zwlr_data_control_source_v1 *source = zwlr_data_control_manager_v1_create_data_source(owner.manager);
    static const zwlr_data_control_source_v1_listener sourceListener = {&onSend, &onCancelled};
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, &owner);
    if (owner.mode == "types") {
        const int count = std::atoi(argv[2]);
        for (int i = 0; i < count; ++i) {
            const std::string name = "application/x-\n\x1b[31m-" + std::to_string(i);
            zwlr_data_control_source_v1_offer(source, name.c_str());
        }
    }
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    std::puts("ready");
    std::fflush(stdout);

    while (!owner.cancelled && wl_display_dispatch(display) != -1) {
    }
    for (int fd : owner.heldOpen)
        close(fd);
    zwlr_data_control_source_v1_destroy(source);
    zwlr_data_control_device_v1_destroy(device);
    wl_display_disconnect(display);
    return 0;
}

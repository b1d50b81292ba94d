#include "vesksrc/vesk_machine_id.h"

#include "vesksrc/vesk_md5.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>

namespace {

constexpr size_t kTextSize = 4096;
// sysfs attributes are short; anything longer is not what we look for.
constexpr size_t kAttrMax = 512;

std::string Root(const char* sysroot) {
    return sysroot && *sysroot ? sysroot : "/sys";
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Up to kAttrMax bytes of a file; false when it cannot be read.
bool ReadAttr(const std::string& path, std::string* out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[kAttrMax];
    size_t got = 0;
    while (got < sizeof buf) {
        ssize_t n = ::read(fd, buf + got, sizeof buf - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    out->assign(buf, got);
    return true;
}

// Printable ASCII only, without blanks and line ends at the end.
std::string Clean(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (c >= 0x20 && c < 0x7f) out += static_cast<char>(c);
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string Trim(const std::string& text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

std::vector<std::string> SortedEntries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Block devices that are no disk of their own: loop, RAM and compressed RAM
// disks, device-mapper and software RAID volumes, optical and floppy drives,
// network block devices. Whether a disk is fixed comes from "removable".
bool IsVirtualDisk(const std::string& name) {
    static const char* const kPrefixes[] = {"loop", "ram", "zram", "dm-", "md", "sr", "fd", "nbd"};
    for (const char* p : kPrefixes)
        if (name.compare(0, std::strlen(p), p) == 0) return true;
    return false;
}

bool IsFixedDisk(const std::string& block, const std::string& name) {
    if (IsVirtualDisk(name)) return false;
    const std::string dir = block + "/" + name;
    std::string removable;
    if (!ReadAttr(dir + "/removable", &removable) || Clean(removable) != "0") return false;
    return Exists(dir + "/device");
}

int Store(const std::string& text, char* buffer, size_t size, size_t* len) {
    if (text.empty() || text.size() >= size) return 0;
    std::memcpy(buffer, text.data(), text.size() + 1);
    if (len) *len = text.size();
    return 1;
}

int IdentWithSerial(const std::string& dir, const std::string& serial, char* buffer, size_t size,
                    size_t* len) {
    if (serial.empty()) return 0;
    std::string model;
    ReadAttr(dir + "/device/model", &model);
    return Store(serial + Clean(model), buffer, size, len);
}

// A fixed rearrangement of the text's characters (the same on every
// computer): those at even places, then those at odd places, all reversed.
std::string Rearrange(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i += 2)
        out += text[i];
    for (size_t i = 1; i < text.size(); i += 2)
        out += text[i];
    std::reverse(out.begin(), out.end());
    return out;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

int vesk_disk_ident_physical(const char* sysroot, const char* disk, char* buffer, size_t size,
                             size_t* len) {
    if (!disk || !buffer || size == 0) return 0;
    const std::string dir = Root(sysroot) + "/block/" + disk;
    std::string serial;
    if (!ReadAttr(dir + "/device/serial", &serial)) ReadAttr(dir + "/serial", &serial);
    return IdentWithSerial(dir, Trim(Clean(serial)), buffer, size, len);
}

int vesk_disk_ident_scsi(const char* sysroot, const char* disk, char* buffer, size_t size,
                         size_t* len) {
    if (!disk || !buffer || size == 0) return 0;
    const std::string dir = Root(sysroot) + "/block/" + disk;
    std::string page;
    // Unit serial number page: 4-byte header whose last byte is the length.
    if (!ReadAttr(dir + "/device/vpd_pg80", &page) || page.size() < 4 ||
        static_cast<unsigned char>(page[1]) != 0x80)
        return 0;
    const size_t n =
        std::min(static_cast<size_t>(static_cast<unsigned char>(page[3])), page.size() - 4);
    return IdentWithSerial(dir, Trim(Clean(page.substr(4, n))), buffer, size, len);
}

int vesk_disk_ident(const char* sysroot, char* buffer, size_t size, size_t* len) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    const std::string block = Root(sysroot) + "/block";
    for (const std::string& name : SortedEntries(block)) {
        if (!IsFixedDisk(block, name)) continue;
        if (vesk_disk_ident_physical(sysroot, name.c_str(), buffer, size, len) ||
            vesk_disk_ident_scsi(sysroot, name.c_str(), buffer, size, len))
            return 1;
    }
    return 0;
}

int vesk_mac_address(const char* sysroot, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    if (size < 13) return 0;
    const std::string net = Root(sysroot) + "/class/net";
    for (const std::string& name : SortedEntries(net)) {
        // Physical interfaces have a device behind them; lo, bridges, tunnels
        // and virtual pairs do not.
        const std::string dir = net + "/" + name;
        if (!Exists(dir + "/device")) continue;
        std::string text;
        if (!ReadAttr(dir + "/address", &text)) continue;
        text = Clean(text);
        if (text.size() != 17) continue;
        char hex[13];
        bool ok = true, zero = true;
        for (int i = 0; i < 6 && ok; ++i) {
            const char* p = text.c_str() + i * 3;
            ok = IsHex(p[0]) && IsHex(p[1]) && (i == 5 || p[2] == ':');
            hex[2 * i] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
            hex[2 * i + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
            zero = zero && p[0] == '0' && p[1] == '0';
        }
        if (!ok || zero) continue;
        hex[12] = '\0';
        std::memcpy(buffer, hex, sizeof hex);
        return 1;
    }
    return 0;
}

int vesk_machine_id_at(const char* sysroot, char* out, size_t size) {
    if (!out) return 0;
    if (size > 0) out[0] = '\0';
    if (size < 33) return 0;
    char text[kTextSize];
    size_t len = 0;
    if (!vesk_disk_ident(sysroot, text, sizeof text, &len) &&
        !vesk_mac_address(sysroot, text, sizeof text))
        return 0;
    const std::string ident = Rearrange(Trim(text));
    if (ident.empty()) return 0;
    char hex[33];
    if (vesk_md5_hex(ident.data(), ident.size(), hex) != 0) return 0;
    std::memcpy(out, hex, sizeof hex);
    return 1;
}

int vesk_machine_id(char* out, size_t size) {
    return vesk_machine_id_at(nullptr, out, size);
}

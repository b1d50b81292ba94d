#include "vesksrc/vesk_machine_id.h"

#include <gtest/gtest.h>

#include "testsupport/tempdir.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using Files = std::vector<std::pair<std::string, std::string>>;

// Pieces of a sysfs tree.
Files Disk(const std::string& name, const std::string& removable, Files attrs) {
    Files f = {{"block/" + name + "/removable", removable + "\n"},
               {"block/" + name + "/device/uevent", ""}};
    for (auto& [path, bytes] : attrs)
        f.emplace_back("block/" + name + "/" + path, bytes);
    return f;
}

Files Nic(const std::string& name, const std::string& address, bool physical) {
    Files f = {{"class/net/" + name + "/address", address + "\n"}};
    if (physical) f.emplace_back("class/net/" + name + "/device/uevent", "");
    return f;
}

// A SATA disk behind libata: its serial number comes from the SCSI page.
const Files kSata = Disk("sda", "0",
                         {{"device/vpd_pg80", "\x00\x80\x00\x14     WD-WCC4N1234567"s},
                          {"device/model", "WDC WD10EZEX-08W\n"}});
const Files kNvme = Disk("nvme0n1", "0",
                         {{"device/serial", "  S3Z1NB0K123456     \n"},
                          {"device/model", "Samsung SSD 970 EVO 500GB               \n"}});
const Files kNoise = [] {
    Files f = Disk("loop0", "0", {{"serial", "loopserial\n"}});
    for (auto& x : Disk("sdb", "1", {{"device/serial", "USBSTICK\n"}}))
        f.push_back(x);
    for (auto& x : Disk("sr0", "1", {{"device/model", "DVD\n"}}))
        f.push_back(x);
    for (auto& x : Nic("lo", "00:00:00:00:00:00", false))
        f.push_back(x);
    for (auto& x : Nic("docker0", "02:42:ac:11:00:02", false))
        f.push_back(x);
    return f;
}();
const Files kNics = [] {
    Files f = Nic("eth1", "aa:bb:cc:dd:ee:ff", true);
    for (auto& x : Nic("enp0s3", "0a:1b:2c:3d:4e:5f", true))
        f.push_back(x);
    for (auto& x : Nic("dummy", "00:00:00:00:00:00", true))
        f.push_back(x);
    return f;
}();

Files Join(std::vector<Files> parts) {
    Files all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Tree {
    testsupport::TempDir dir;
    explicit Tree(const Files& files) {
        dir.write("block/.keep", "");
        dir.write("class/net/.keep", "");
        for (const auto& [path, bytes] : files)
            dir.write(path, bytes);
    }
    std::string Id() const {
        char out[33] = "untouched";
        if (vesk_machine_id_at(dir.str().c_str(), out, sizeof out) != 1)
            return "none:" + std::string(out);
        return out;
    }
};

TEST(MachineId, FromTheFirstFixedDiskElseTheFirstPhysicalNic) {
    struct Case {
        const char* name;
        Files files;
        const char* ident; // what the disk or the adapter tells
        const char* id;
    } cases[] = {
        {"SATA disk via the SCSI page", Join({kNoise, kSata, kNics}),
         "WD-WCC4N1234567WDC WD10EZEX-08W", "31ADA8F441E31CD46B619DEE379E0CB2"},
        {"NVMe disk comes first by name", Join({kNoise, kSata, kNvme, kNics}),
         "S3Z1NB0K123456Samsung SSD 970 EVO 500GB", "A606F42E754ED77F31390BF525A579F4"},
        {"virtio disk without a model",
         Join({kNoise, Disk("vda", "0", {{"serial", "overlayblk"}})}), "overlayblk",
         "75396EC9B14F590F090BD6E4233F1924"},
        {"no disk answers: the adapter",
         Join({kNoise, Disk("sdc", "0", {{"device/model", "X\n"}}), kNics}), "0A1B2C3D4E5F",
         "5E3B828FE5044319357C08EDFACD0D72"},
        {"nothing at all", kNoise, "", "none:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree(c.files);
        EXPECT_EQ(tree.Id(), c.id);
        // The same machine gives the same identifier every time.
        EXPECT_EQ(tree.Id(), c.id);
        char text[4096] = {};
        size_t len = 0;
        if (vesk_disk_ident(tree.dir.str().c_str(), text, sizeof text, &len) ||
            vesk_mac_address(tree.dir.str().c_str(), text, sizeof text))
            EXPECT_STREQ(text, c.ident);
        else
            EXPECT_STREQ(c.ident, "");
    }
}

TEST(MachineId, SameAdapterAddressSameIdentifier) {
    Tree a(Nic("eth0", "0a:1b:2c:3d:4e:5f", true));
    Tree b(Join({Nic("wlan0", "0A:1B:2C:3D:4E:5F", true), Nic("br0", "11:22:33:44:55:66", false)}));
    EXPECT_EQ(a.Id(), "5E3B828FE5044319357C08EDFACD0D72");
    EXPECT_EQ(b.Id(), a.Id());
}

TEST(MachineId, NeedsRoomForTheTerminator) {
    Tree tree(kNics);
    char out[40];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(vesk_machine_id_at(tree.dir.str().c_str(), out, 32), 0);
    EXPECT_STREQ(out, "");
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(vesk_machine_id_at(tree.dir.str().c_str(), out, 33), 1);
    EXPECT_EQ(std::strlen(out), 32u);
    EXPECT_EQ(vesk_machine_id_at(tree.dir.str().c_str(), nullptr, 33), 0);
    char mac[12];
    EXPECT_EQ(vesk_mac_address(tree.dir.str().c_str(), mac, sizeof mac), 0);
}

TEST(MachineId, MalformedAttributesAreNotUsed) {
    Tree tree(
        Join({Disk("sda", "0",
                   {{"device/vpd_pg80", "\x00\x83\x00\x04"
                                        "abcd"s}}),
              Nic("eth0", "0a:1b:2c:3d:4e", true), Nic("eth1", "zz:1b:2c:3d:4e:5f", true),
              Nic("eth2", "0a-1b-2c-3d-4e-5f", true), Nic("eth3", "12:34:56:78:9a:bc", true)}));
    char text[64];
    size_t len = 0;
    EXPECT_EQ(vesk_disk_ident(tree.dir.str().c_str(), text, sizeof text, &len), 0);
    ASSERT_EQ(vesk_mac_address(tree.dir.str().c_str(), text, sizeof text), 1);
    EXPECT_STREQ(text, "123456789ABC");
}

TEST(MachineId, ThisMachineGivesOneStableIdentifier) {
    char first[33], second[33];
    const int made = vesk_machine_id(first, sizeof first);
    EXPECT_EQ(vesk_machine_id(second, sizeof second), made);
    if (!made) GTEST_SKIP() << "no disk serial and no physical adapter here";
    EXPECT_STREQ(first, second);
    EXPECT_EQ(std::strspn(first, "0123456789ABCDEF"), 32u);
}

} // namespace

#pragma once
// The machine identifier sent at login: the MD5 of the first fixed disk's
// identification (serial number and model) or, when no disk answers, of the
// first physical network adapter's hardware address. Read from sysfs, which
// an ordinary user may read.

#include <cstddef>

// sysroot is the sysfs mount point ("/sys" when null), so tests can hand in a
// tree of their own.

// 32 upper-case hex digits and a NUL into out: 1 when made, 0 otherwise (then
// out is empty). A size under 33 gives 0 without reading anything.
int vesk_machine_id(char* out, size_t size);
int vesk_machine_id_at(const char* sysroot, char* out, size_t size);

// The identification text of the first fixed disk, in name order, that has a
// serial number: serial and model, each without trailing blanks. 1 when read.
int vesk_disk_ident(const char* sysroot, char* buffer, size_t size, size_t* len);
// The two ways a disk tells its serial number: the "serial" attribute (ATA
// over some drivers, NVMe, virtio), or the SCSI unit serial number page.
int vesk_disk_ident_physical(const char* sysroot, const char* disk, char* buffer, size_t size,
                             size_t* len);
int vesk_disk_ident_scsi(const char* sysroot, const char* disk, char* buffer, size_t size,
                         size_t* len);

// The hardware address of the first physical network interface, in name
// order, as 12 upper-case hex digits and a NUL. 1 when found.
int vesk_mac_address(const char* sysroot, char* buffer, size_t size);

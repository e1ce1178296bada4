// Memory devices of the SMBIOS structure table (type 17).

#include <cstring>

#include "sysinf/linux_device_rows.h"

namespace sysinf {

namespace {

constexpr unsigned char kMemoryDevice = 17;
constexpr unsigned char kEndOfTable = 127;

// Little-endian reads inside one structure's formatted area; nothing past its length.
class Formatted {
public:
    Formatted(const unsigned char* data, std::size_t length) : data_(data), length_(length) {}
    // The read methods below do no checking of their own, so call this first with the offset and
    // the number of bytes to be read.
    bool has(std::size_t offset, std::size_t size) const { return offset + size <= length_; }
    std::uint32_t byte(std::size_t offset) const { return data_[offset]; }
    std::uint32_t word(std::size_t offset) const { return data_[offset] | (data_[offset + 1] << 8); }
    std::uint32_t dword(std::size_t offset) const
    {
        return word(offset) | (static_cast<std::uint32_t>(word(offset + 2)) << 16);
    }

private:
    const unsigned char* data_;
    std::size_t length_;
};

// Installed size in bytes; 0 for an empty slot or an unknown size.
std::uint64_t moduleSize(const Formatted& s)
{
    if (!s.has(0x0C, 2)) return 0;
    const std::uint32_t size = s.word(0x0C);
    if (size == 0 || size == 0xFFFF) return 0;
    // 0x7FFF means the size did not fit the word and stands in the dword at 0x1C, in MiB. A value
    // of 32768 there gives 32 GiB.
    if (size == 0x7FFF) {
        if (!s.has(0x1C, 4)) return 0;
        return static_cast<std::uint64_t>(s.dword(0x1C) & 0x7FFFFFFF) << 20;
    }
    // Bit 15 switches the unit from MiB to KiB: 0x8200 is 512 KiB, while 0x2000 is 8192 MiB, or 8
    // GiB.
    if (size & 0x8000) return static_cast<std::uint64_t>(size & 0x7FFF) << 10;
    return static_cast<std::uint64_t>(size) << 20;
}

// Speed in MT/s; 0 when unknown.
std::uint32_t moduleSpeed(const Formatted& s)
{
    if (!s.has(0x15, 2)) return 0;
    const std::uint32_t speed = s.word(0x15);
    // 0xFFFF refers to the wider speed field at 0x54; a structure too short to hold it counts as
    // unknown.
    if (speed == 0xFFFF) return s.has(0x54, 4) ? s.dword(0x54) : 0;
    return speed;
}

}  // namespace

std::vector<WmiRow> memoryRowsFromSmbios(const std::string& table)
{
    std::vector<WmiRow> rows;
    const auto* data = reinterpret_cast<const unsigned char*>(table.data());
    const std::size_t size = table.size();
    std::size_t offset = 0;
    while (offset + 4 <= size) {
        const unsigned char type = data[offset];
        const std::size_t length = data[offset + 1];
        // A length below the 4-byte header or beyond the table ends the walk, since the next
        // structure can't be located. Rows collected so far are still returned.
        if (length < 4 || offset + length > size) break;
        if (type == kMemoryDevice) {
            Formatted s(data + offset, length);
            // Empty slots and modules of unknown size produce no row.
            if (std::uint64_t capacity = moduleSize(s); capacity > 0) {
                WmiRow row;
                row["Capacity"] = std::to_string(capacity);
                // The byte is stored as a 32-bit unsigned value, the one type wmiGetUInt32
                // accepts.
                if (s.has(0x12, 1)) row["SMBIOSMemoryType"] = s.byte(0x12);
                if (std::uint32_t speed = moduleSpeed(s); speed > 0) row["Speed"] = speed;
                rows.push_back(std::move(row));
            }
        }
        if (type == kEndOfTable) break;
        // The strings after the formatted area end with two NUL bytes.
        std::size_t next = offset + length;
        while (next + 1 < size && (data[next] != 0 || data[next + 1] != 0)) ++next;
        // Steps over both NUL bytes. A structure without strings still has the pair, so the scan
        // above then stops at once.
        offset = next + 2;
    }
    return rows;
}

std::vector<WmiRow> readPhysicalMemoryRows(const os::FilesystemRoot& fs)
{
    auto table = fs.readText("/sys/firmware/dmi/tables/DMI");
    return table ? memoryRowsFromSmbios(*table) : std::vector<WmiRow>();
}

}  // namespace sysinf

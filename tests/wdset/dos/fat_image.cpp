// SPDX-License-Identifier: MIT
#include "fat_image.h"

#include <cstdint>
#include <stdexcept>

namespace {

const size_t IMAGE_SECTOR_BYTES = 512;
const size_t SECTOR_BYTES = IMAGE_CLUSTER_BYTES; // one sector a cluster
const uint32_t TRACK_SECTORS = 63;
const uint32_t HEADS = 16;
const uint32_t CYLINDERS = 8; // 4 MB: DOSBox takes an image above 2880 KB for a hard disk
const uint32_t PARTITION_START = TRACK_SECTORS;
// 63 * 16 * 8 - 63 = 8001 sectors, which fits the 16-bit sector count in the boot sector.
const uint32_t PARTITION_SECTORS = TRACK_SECTORS * HEADS * CYLINDERS - PARTITION_START;
const uint32_t ROOT_ENTRIES = 16; // one image sector of entries
const uint32_t ROOT_SECTORS = ROOT_ENTRIES * 32 / SECTOR_BYTES;
const size_t ENTRY_BYTES = 32;
const uint16_t END_OF_CHAIN = 0xFFFF;

// Boot sector, one FAT, root directory, data; the FAT takes as many sectors as its entries need.
struct Layout {
    uint32_t fat_sectors;
    uint32_t clusters;

    uint32_t root_sector() const { return 1 + fat_sectors; }
    uint32_t cluster_sector(uint32_t cluster) const {
        // Cluster numbers start at 2: with 63 FAT sectors, cluster 2 is sector 1 + 63 + 2 = 66.
        return 1 + fat_sectors + ROOT_SECTORS + cluster - 2;
    }
};

// The FAT's size and the cluster count depend on each other, so the FAT grows until it has an
// entry for each cluster and the two reserved ones. With 62 sectors, 7938 entries need 15876 bytes
// and only 15872 fit; 63 sectors leave 7935 clusters, a count in the FAT16 range.
Layout layout() {
    for (uint32_t fat_sectors = 1;; ++fat_sectors) {
        uint32_t clusters = PARTITION_SECTORS - 1 - fat_sectors - ROOT_SECTORS;
        if ((clusters + 2) * 2 <= fat_sectors * SECTOR_BYTES) {
            return Layout{fat_sectors, clusters};
        }
    }
}

// Takes a file system sector counted from the partition start; sector 0 is at 63 * 512 = 32256.
size_t sector_offset(uint32_t sector) {
    return (PARTITION_START + sector) * IMAGE_SECTOR_BYTES;
}

// The FAT has a gap after every 256 bytes, so the sector is found first and the remainder added:
// cluster 130 is byte 260 of the FAT, hence byte 4 of sector 2.
size_t fat_entry_offset(uint32_t cluster) {
    return sector_offset(1 + cluster * 2 / SECTOR_BYTES) + cluster * 2 % SECTOR_BYTES;
}

void put16(std::string& image, size_t at, uint32_t value) {
    image[at] = char(value & 0xFF);
    image[at + 1] = char((value >> 8) & 0xFF);
}

void put32(std::string& image, size_t at, uint32_t value) {
    put16(image, at, value & 0xFFFF);
    put16(image, at + 2, value >> 16);
}

// Replaces as many bytes as it puts in, so the image keeps its length; the range must lie inside
// the image.
void overwrite(std::string& image, size_t at, const std::string& bytes) {
    image.replace(at, bytes.size(), bytes);
}

uint32_t get16(const std::string& image, size_t at) {
    // Without the uint8_t casts a byte above 0x7F would be sign-extended where char is signed.
    return uint8_t(image[at]) | uint32_t(uint8_t(image[at + 1])) << 8;
}

uint32_t get32(const std::string& image, size_t at) {
    return get16(image, at) | get16(image, at + 2) << 16;
}

// "WDSET.EXE" as the directory holds it: "WDSET   EXE".
std::string directory_name(const std::string& name) {
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    // Has to precede the padding, where 8 - base.size() would wrap round for a longer name.
    if (base.size() > 8 || extension.size() > 3) {
        throw std::invalid_argument("not an 8.3 name: " + name);
    }
    return base + std::string(8 - base.size(), ' ') + extension +
           std::string(3 - extension.size(), ' ');
}

void write_partition_table(std::string& image) {
    const size_t entry = 446;
    image[entry + 4] = 0x06; // FAT16
    put32(image, entry + 8, PARTITION_START);
    put32(image, entry + 12, PARTITION_SECTORS);
    put16(image, 510, 0xAA55);
}

void write_boot_sector(std::string& image, const Layout& disk) {
    size_t boot = sector_offset(0);
    // The jump and the eight-letter name fill bytes 0 to 10, right up to the first field below.
    overwrite(image, boot, "\xEB\x3C\x90WARDTEST");
    put16(image, boot + 11, SECTOR_BYTES);
    image[boot + 13] = 1;       // sectors a cluster
    put16(image, boot + 14, 1); // reserved sectors
    image[boot + 16] = 1;       // FATs
    put16(image, boot + 17, ROOT_ENTRIES);
    put16(image, boot + 19, PARTITION_SECTORS);
    image[boot + 21] = char(0xF8);
    put16(image, boot + 22, disk.fat_sectors);
    put16(image, boot + 24, TRACK_SECTORS);
    put16(image, boot + 26, HEADS);
    put32(image, boot + 28, PARTITION_START);
    // The signature ends the 512-byte image sector, outside the 256 bytes that the file system
    // counts.
    put16(image, boot + 510, 0xAA55);
}

// Lays files into consecutive clusters, each chained to the next, and enters them in the root.
class ImageWriter {
  public:
    ImageWriter(std::string& image, const Layout& disk) : image_(image), disk_(disk) {
        // Entries 0 and 1 stand for no cluster; the low byte of entry 0 repeats the media byte
        // 0xF8 of the boot sector.
        put16(image_, fat_entry_offset(0), 0xFFF8);
        put16(image_, fat_entry_offset(1), END_OF_CHAIN);
    }

    size_t clusters_left() const { return disk_.clusters + 2 - next_cluster_; }

    void add(const ImageFile& file) {
        // Rounds up: 300 bytes take 2 clusters; an empty file takes none and gets first cluster 0.
        size_t clusters = (file.bytes.size() + SECTOR_BYTES - 1) / SECTOR_BYTES;
        if (clusters > clusters_left() || entries_ == ROOT_ENTRIES) {
            throw std::length_error("no room on the image for " + file.name);
        }
        uint32_t first = clusters ? next_cluster_ : 0;
        for (size_t i = 0; i < clusters; ++i) {
            uint32_t cluster = next_cluster_++;
            overwrite(image_, sector_offset(disk_.cluster_sector(cluster)),
                      file.bytes.substr(i * SECTOR_BYTES, SECTOR_BYTES));
            // For a first file of 300 bytes, entry 2 holds 3 and entry 3 holds END_OF_CHAIN.
            put16(image_, fat_entry_offset(cluster), i + 1 < clusters ? cluster + 1 : END_OF_CHAIN);
        }
        size_t entry = sector_offset(disk_.root_sector()) + entries_++ * ENTRY_BYTES;
        overwrite(image_, entry, directory_name(file.name));
        image_[entry + 11] = 0x20; // archive
        put16(image_, entry + 26, first);
        put32(image_, entry + 28, uint32_t(file.bytes.size()));
    }

  private:
    std::string& image_;
    const Layout& disk_;
    uint32_t next_cluster_ = 2;
    uint32_t entries_ = 0;
};

} // namespace

// The filler needs a root entry too, so at most 15 files fit.
std::string full_disk_image(const std::vector<ImageFile>& files, size_t free_clusters) {
    Layout disk = layout();
    std::string image(size_t(TRACK_SECTORS) * HEADS * CYLINDERS * IMAGE_SECTOR_BYTES, '\0');
    write_partition_table(image);
    write_boot_sector(image, disk);
    ImageWriter writer(image, disk);
    for (const ImageFile& file : files) {
        writer.add(file);
    }
    // Keeps the unsigned subtraction below from wrapping round.
    if (free_clusters > writer.clusters_left()) {
        throw std::length_error("the files leave fewer free clusters than asked for");
    }
    size_t filler_clusters = writer.clusters_left() - free_clusters;
    writer.add({"FILLER.BIN", std::string(filler_clusters * SECTOR_BYTES, '\xF6')});
    return image;
}

std::optional<std::string> read_image_file(const std::string& image, const std::string& name) {
    Layout disk = layout();
    std::string wanted = directory_name(name);
    size_t root = sector_offset(disk.root_sector());
    for (size_t entry = root; entry < root + ROOT_ENTRIES * ENTRY_BYTES; entry += ENTRY_BYTES) {
        // A zero first byte marks the end of the entries in use.
        if (image[entry] == '\0') {
            break;
        }
        if (image.compare(entry, 11, wanted) != 0) {
            continue;
        }
        size_t size = get32(image, entry + 28);
        std::string bytes;
        // END_OF_CHAIN lies above the last cluster number, so it ends the loop as any number out
        // of range does; a chain too short for the recorded size gives fewer bytes.
        for (uint32_t cluster = get16(image, entry + 26);
             bytes.size() < size && cluster >= 2 && cluster < disk.clusters + 2;
             cluster = get16(image, fat_entry_offset(cluster))) {
            bytes += image.substr(sector_offset(disk.cluster_sector(cluster)), SECTOR_BYTES);
        }
        // Cuts off the unused rest of the last cluster; an empty file gives an empty string, not
        // nullopt.
        return bytes.substr(0, size);
    }
    return std::nullopt;
}

// The geometry must be the one the image was built with: -size 512,63,16,8.
std::string imgmount_command(char drive, const std::string& dos_path) {
    return std::string("IMGMOUNT ") + drive + " " + dos_path + " -size " +
           std::to_string(IMAGE_SECTOR_BYTES) + "," + std::to_string(TRACK_SECTORS) + "," +
           std::to_string(HEADS) + "," + std::to_string(CYLINDERS) + " -t hdd";
}

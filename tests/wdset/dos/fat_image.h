// SPDX-License-Identifier: MIT
// A hard disk image that is full but for a given number of free clusters, for DOSBox's IMGMOUNT:
// one FAT16 partition whose clusters are single 256-byte sectors, so that a write of a few
// hundred bytes into a new file crosses a cluster boundary and can run out of room halfway.
//
// DOSBox addresses the image in the 512-byte sectors of its geometry but does the file system's
// arithmetic in the boot sector's 256-byte sectors; the image therefore keeps each file system
// sector in the first half of an image sector, and a directory sector holds 16 entries.
// (On a disk with no free cluster at all DOSBox does not refuse the first cluster of a new file:
// it reports the whole write done and writes over the root directory.)
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct ImageFile {
    std::string name; // 8.3, upper case, in the root directory
    std::string bytes;
};

const size_t IMAGE_CLUSTER_BYTES = 256;

// The files in the root directory, then FILLER.BIN over every cluster but free_clusters.
std::string full_disk_image(const std::vector<ImageFile>& files, size_t free_clusters);

// A root directory file as its directory entry and cluster chain hold it; empty when missing.
std::optional<std::string> read_image_file(const std::string& image, const std::string& name);

// The batch line that mounts the image, given by its DOS path, as the drive.
std::string imgmount_command(char drive, const std::string& dos_path);

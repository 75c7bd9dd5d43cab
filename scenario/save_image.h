// The bytes of a save file (".sav"): the 612-byte header and its checksum,
// the bounds every length read from a file must keep, and the packing and
// enciphering of the two bodies.
//
// File: header; information image (I bytes); thumbnail length T and T bytes
// of JPEG; the state body (P bytes); the ring's unpacked length X, its body
// length N and the N bytes of the ring body. Integers are 32-bit little-endian.
#pragma once

#include <cstdint>
#include <string>

#include "data/buffer.h"
#include "data/stream.h"
#include "kernel/ref_ptr.h"
#include "scenario/sc_player.h"

namespace klib_scenario {

inline constexpr char kSaveSignature[] = "SAVEDATA_Ver_2.00 \r\n";
inline constexpr std::uint32_t kSaveSignatureSize = 20;
inline constexpr std::uint32_t kSaveNameSize = 256;
inline constexpr std::uint32_t kSaveAppNameAt = 20;
inline constexpr std::uint32_t kSaveDataNameAt = 276;
inline constexpr std::uint32_t kSaveChecksumAt = 532;
inline constexpr std::uint32_t kSaveUnpackedAt = 536;
inline constexpr std::uint32_t kSavePackedAt = 540;
inline constexpr std::uint32_t kSaveInfoLengthAt = 608;
inline constexpr const char* kDefaultSaveDataName = "SaveData";

// Load results of the player.
inline constexpr HRESULT kScLoadBadHeader = static_cast<HRESULT>(0x80042210);
inline constexpr HRESULT kScLoadBadBody = static_cast<HRESULT>(0x80042211);
inline constexpr HRESULT kScLoadNoPosition = static_cast<HRESULT>(0x80042212);
// An automatic or abort save that was due could not be written (the folder
// cannot be made, the disk is full): the player must be told. Other failures
// of the triggers mean that no save was due.
inline constexpr HRESULT kScSaveNotWritten = static_cast<HRESULT>(0x80042213);

// Bounds of the lengths a file gives, checked before anything is allocated
// from them: the information image and the thumbnail, and the unpacked
// images (the packer never expands more than nine to one).
inline constexpr std::uint32_t kSaveMaxBlock = 64u << 20;
inline constexpr std::uint32_t kSaveMaxUnpacked = 256u << 20;

std::uint32_t LoadLittle32(const std::uint8_t* bytes);
void StoreLittle32(std::uint8_t* bytes, std::uint32_t value);

// The sum of i times byte i over bytes 0 to 531, modulo 2^32.
std::uint32_t SaveHeaderChecksum(const std::uint8_t* header);
// A zero-filled header with the signature, both names (at most 256
// characters each; null data name: "SaveData"), the checksum and U, P, I.
void BuildSaveHeader(std::uint8_t* header, const std::string& appName, const char* dataName,
                     std::uint32_t unpackedLength, std::uint32_t packedLength, std::uint32_t infoLength);
// Whether the header carries the signature, the application name (compared
// over at most 256 characters) and its checksum.
bool IsSaveHeaderValid(const std::uint8_t* header, const std::string& appName);
// The data name field as text (at most 256 characters).
std::string SaveHeaderDataName(const std::uint8_t* header);

// Whether an unpacked length is believable for that many packed bytes.
bool IsUnpackedLengthPlausible(std::uint32_t unpackedLength, std::uint32_t packedLength);
// Bytes the stream still holds after its position.
std::uint32_t BytesLeft(IKStream* stream);

// The bytes packed with LZSS and enciphered under the key: the body of a
// save block. Empty when the key is empty or memory cannot be had.
ref_ptr<IKBuffer> SealSaveBody(const void* data, std::uint32_t length, const std::string& key);
// The reverse: the body deciphered and unpacked into exactly
// unpackedLength bytes; empty for a damaged body or a wrong key.
ref_ptr<IKBuffer> OpenSaveBody(const ref_ptr<IKBuffer>& body, std::uint32_t unpackedLength, const std::string& key);

// Whether a save's state tree holds a call stack ("sequence/0",
// "sequence/1", … up to the first gap) of at most kScMostCallFrames frames.
bool HasBoundedCallStack(IKCDBNode& tree);

// Writes the whole bytes; false when the stream takes fewer.
bool WriteAll(IKStream* stream, const void* data, std::uint32_t length);
bool WriteLittle32(IKStream* stream, std::uint32_t value);
// Reads exactly four bytes; false when fewer are there.
bool ReadLittle32(IKStream* stream, std::uint32_t* value);
// Reads exactly length bytes into a new buffer; empty when fewer are there
// (length is checked against what the stream holds before allocating).
ref_ptr<IKBuffer> ReadBlock(IKStream* stream, std::uint32_t length);

}  // namespace klib_scenario

/*
 * Names the signatures and method numbers found in ZIP records and assembles their fields from
 * single bytes, so neither the host's byte order nor the field's alignment matters.
 */
#pragma once

// The ZIP format's fixed numbers and little-endian fields, shared by the
// central directory reader, the unpack and the streaming unpack.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantor::unpack::zip_format {

inline constexpr std::uint32_t local_signature = 0x04034b50;
inline constexpr std::uint32_t central_signature = 0x02014b50;
inline constexpr std::uint32_t end_signature = 0x06054b50;
inline constexpr std::uint32_t zip64_end_signature = 0x06064b50;
inline constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
inline constexpr std::uint32_t descriptor_signature = 0x08074b50;

inline constexpr std::uint16_t method_stored = 0;
inline constexpr std::uint16_t method_deflate = 8;
inline constexpr std::uint16_t method_deflate64 = 9;

// Low byte first: the bytes 0x34 0x12 give 0x1234. Span indexing is unchecked, so the caller makes
// sure the whole field lies inside `b`.
inline std::uint16_t u16(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) | std::to_integer<unsigned>(b[at + 1]) << 8);
}
inline std::uint32_t u32(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint32_t>(u16(b, at)) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}
// Each half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
inline std::uint64_t u64(std::span<const std::byte> b, std::size_t at) {
    return static_cast<std::uint64_t>(u32(b, at)) | static_cast<std::uint64_t>(u32(b, at + 4)) << 32;
}

}  // namespace vantor::unpack::zip_format

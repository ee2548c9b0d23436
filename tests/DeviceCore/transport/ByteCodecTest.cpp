/*
 * Appends integers of three widths in both byte orders to one buffer, checks the exact bytes, then
 * loads the values back from their offsets.
 */
#include "DeviceCore/transport/ByteCodec.h"

#include <gtest/gtest.h>

using namespace DeviceCore;

TEST(ByteCodecTest, WritesAndReadsBothByteOrders)
{
    Bytes out;
    ByteCodec::appendUInt16BE(out, 0x0102);
    ByteCodec::appendUInt32BE(out, 0x03040506);
    ByteCodec::appendUInt64BE(out, 0x0708090a0b0c0d0eULL);
    ByteCodec::appendUInt16LE(out, 0x0102);
    ByteCodec::appendUInt32LE(out, 0x03040506);
    ByteCodec::appendUInt64LE(out, 0xfffefdfcfbfaf9f8ULL);
    const Bytes expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 2, 1, 6, 5, 4, 3,
                            0xf8, 0xf9, 0xfa, 0xfb, 0xfc, 0xfd, 0xfe, 0xff};
    EXPECT_EQ(out, expected);
    // Offsets add up the widths written before: 0, 2, 6, 14, 16 and 20.
    EXPECT_EQ(ByteCodec::loadUInt16BE(&out[0]), 0x0102);
    EXPECT_EQ(ByteCodec::loadUInt32BE(&out[2]), 0x03040506u);
    EXPECT_EQ(ByteCodec::loadUInt64BE(&out[6]), 0x0708090a0b0c0d0eULL);
    EXPECT_EQ(ByteCodec::loadUInt16LE(&out[14]), 0x0102);
    EXPECT_EQ(ByteCodec::loadUInt32LE(&out[16]), 0x03040506u);
    EXPECT_EQ(ByteCodec::loadUInt64LE(&out[20]), 0xfffefdfcfbfaf9f8ULL);
    // 62078 is 0xf27e, and its swapped bytes 0x7ef2 are 32498.
    EXPECT_EQ(ByteCodec::swapUInt16(62078), 32498);
}

#include "qr.hpp"

#include <gtest/gtest.h>

namespace devhost {
namespace {

TEST(QrSvg, DrawsALinkAndRefusesWhatDoesNotFit) {
  auto svg = qr_svg("http://127.0.0.1:8787/app/#pair=abcdefghijklmnopqrstuv");
  ASSERT_TRUE(svg.ok());
  EXPECT_EQ(svg->rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  // A QR symbol is 21 + 4k modules wide, plus a quiet zone of 4 on both sides.
  const auto at = svg->find("viewBox=\"0 0 ");
  ASSERT_NE(at, std::string::npos);
  const int size = std::stoi(svg->substr(at + 13));
  EXPECT_EQ((size - 8 - 21) % 4, 0) << size;
  EXPECT_NE(svg->find("<path fill=\"#000000\" d=\"M4 4h7v1h-7z"), std::string::npos);
  EXPECT_FALSE(qr_svg(std::string(8000, 'x')).ok());
}

}  // namespace
}  // namespace devhost

#pragma once
// detect/hdr_to_sdr: an HDR picture (PQ or HLG, BT.2020) as it should look on an
// ordinary screen, for the previews, the thumbnails and the detector. Light is
// worked out in nits (PQ as coded; HLG through its OOTF on a 1000-nit reference
// display, system gamma 1.2), its brightest component brought down with the BT.2390
// EETF from a 1000-nit peak to HDR reference white (203 nits, BT.2408), which
// becomes the screen's white, the colours moved from BT.2020 to BT.709 primaries,
// and the result coded for a BT.1886 screen (gamma 2.4).
#include <cstddef>
#include <cstdint>

// Whether a frame with this transfer code needs mapping.
bool isHdrTransfer(int32_t transfer);
// The light in nits a reference display gives a gray of this non-linear signal
// (0..1): PQ as coded, HLG through its OOTF on the 1000-nit display.
double grayNits(double signal, int32_t transfer);
// Maps count pixels in place: their first three bytes are non-linear BT.2020 red,
// green and blue (blue first when bgr), any fourth byte is left alone.
void mapHdrToSdr(uint8_t* pixels, size_t count, int32_t channels, bool bgr, int32_t transfer);

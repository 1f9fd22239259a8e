#include "engine/tuned/BandBytes.h"

#include <new>
#include <vector>

#include "engine/codec/CodecInternals.h"
#include "support/ErrorCodes.h"

namespace {

constexpr int mostCoefficientBits = 10;  // the library's MAX_COEF_BITS
constexpr long longestEobRun = 0x7FFF;
constexpr long mostCorrectionBits = 1000;  // jcphuff.c's MAX_CORR_BITS
constexpr uint8_t zeroRun = 0xF0;
// DHT: marker, length, class and number, 16 counts (its symbols besides);
// SOS of one component: marker, length, count, selector and tables, Ss, Se,
// Ah and Al.
constexpr uint64_t dhtBytes = 2 + 2 + 1 + 16;
constexpr uint64_t sosBytes = 2 + 2 + 1 + 2 + 3;

int sizeCategory(int value) {
  const unsigned magnitude = unsigned(value < 0 ? -value : value);
  return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

JDIMENSION roundedUpQuotient(JDIMENSION value, JDIMENSION divisor) {
  return (value + divisor - 1) / divisor;
}

// One scan as the coder goes through it: the first of a band (Ah = 0) or a
// refinement of its next bit (Ah = Al + 1).
struct ScanCount {
  int component;
  int first;
  int last;
  int al;
  bool refinement;
  long counts[257] = {};  // by symbol; the 257th the generator's own
  uint64_t extraBits = 0;
  long eobRun = 0;
  long correctionBits = 0;  // of the blocks in the EOB run, sent after it
  uint64_t bandMask = 0;    // a first scan: bit k for each position k of the band
  long zeroRunCorrection = 0;

  void sendEobRun() {
    if (!eobRun) return;
    const int bits = 31 - __builtin_clz(unsigned(eobRun));
    counts[bits << 4]++;
    extraBits += uint64_t(bits) + uint64_t(correctionBits);
    eobRun = 0;
    correctionBits = 0;
  }
};

// The zigzag position of each natural position: the inverse of
// jpeg_natural_order (jutils.c's jpeg_zigzag_order).
constexpr uint8_t zigzagOfNatural[DCTSIZE2] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};

// One block's AC values by zigzag position: their magnitudes, and for each
// point transform a mask of the positions still nonzero once shifted by it
// (bit k for position k), one more than any scan shifts by, so that a
// refinement tells the values that become nonzero from those already sent.
struct BlockValues {
  uint16_t magnitude[DCTSIZE2];
  uint64_t nonzero[mostPointTransform + 2];
};

bool gather(const JCOEF* block, BlockValues& values) {
  // In two halves: each 64-bit shift is several instructions in 32-bit code.
  uint32_t low = 0, high = 0;
  for (int i = 1; i < 32; i++) low |= uint32_t(block[i] != 0) << i;
  for (int i = 0; i < 32; i++) high |= uint32_t(block[32 + i] != 0) << i;
  uint64_t natural = uint64_t(high) << 32 | low;
  for (uint64_t& mask : values.nonzero) mask = 0;
  for (; natural; natural &= natural - 1) {
    const int n = __builtin_ctzll(natural);
    const int k = zigzagOfNatural[n];
    const int magnitude = block[n] < 0 ? -block[n] : block[n];
    if (magnitude >> mostCoefficientBits) return false;
    values.magnitude[k] = uint16_t(magnitude);
    const uint64_t bit = uint64_t(1) << k;
    values.nonzero[0] |= bit;
    for (int al = 1; al <= mostPointTransform + 1 && magnitude >> al; al++)
      values.nonzero[al] |= bit;
  }
  return true;
}

int highestBit(uint64_t mask) { return 63 - __builtin_clzll(mask); }

// What every first scan of one point transform (Al) shares, by zigzag
// position: the symbols of the values there, their runs counted from the
// value before them in the block, as every band codes them but the one they
// open; the ZRLs before them and their extra bits. A band's counts are the
// sums over its positions and a correction for the value that opens it.
struct LevelTotals {
  std::vector<long> symbols = std::vector<long>(DCTSIZE2 * 256, 0);  // position × 256 + symbol
  long zeroRuns[DCTSIZE2] = {};
  uint64_t bits[DCTSIZE2] = {};
};

void addLevel(const BlockValues& values, int al, LevelTotals& totals) {
  int previous = 0;
  for (uint64_t mask = values.nonzero[al]; mask; mask &= mask - 1) {
    const int position = __builtin_ctzll(mask);
    const int zeros = position - previous - 1;
    const int bits = sizeCategory(values.magnitude[position] >> al);
    totals.symbols[size_t(position) * 256 + size_t(((zeros & 15) << 4) | bits)]++;
    totals.zeroRuns[position] += zeros >> 4;
    totals.bits[position] += uint64_t(bits);
    previous = position;
  }
}

// encode_mcu_AC_first for one block, but for the symbols the level's totals
// hold: the EOB run, and the run of the band's first value, counted from the
// band's start.
void countFirst(const BlockValues& values, ScanCount& scan) {
  const uint64_t levelMask = values.nonzero[scan.al];
  const uint64_t inBand = levelMask & scan.bandMask;
  if (!inBand) {
    if (++scan.eobRun == longestEobRun) scan.sendEobRun();
    return;
  }
  scan.sendEobRun();
  const int position = __builtin_ctzll(inBand);
  const uint64_t before = levelMask & ((uint64_t(1) << position) - 1);
  const int zeros = position - (before ? highestBit(before) : 0) - 1;
  const int ownZeros = position - scan.first;
  if (zeros != ownZeros) {
    const int bits = sizeCategory(values.magnitude[position] >> scan.al);
    scan.counts[((zeros & 15) << 4) | bits]--;
    scan.counts[((ownZeros & 15) << 4) | bits]++;
    scan.zeroRunCorrection += (ownZeros >> 4) - (zeros >> 4);
  }
  if (!(levelMask >> scan.last & 1) && ++scan.eobRun == longestEobRun) scan.sendEobRun();
}

void addTotals(const LevelTotals& totals, ScanCount& scan) {
  for (int position = scan.first; position <= scan.last; position++) {
    const long* symbols = &totals.symbols[size_t(position) * 256];
    for (int symbol = 0; symbol < 256; symbol++) scan.counts[symbol] += symbols[symbol];
    scan.counts[zeroRun] += totals.zeroRuns[position];
    scan.extraBits += totals.bits[position];
  }
  scan.counts[zeroRun] += scan.zeroRunCorrection;
}

// encode_mcu_AC_refine for one block: a value already sent (above 1 once
// shifted) gives its next bit as a correction bit, buffered until the next
// symbol; a value that becomes 1 is sent as a run and its sign; zeros after
// the block's last new value go into the EOB run, with the correction bits
// among them.
void countRefinement(const BlockValues& values, ScanCount& scan) {
  const uint64_t inBand = values.nonzero[scan.al] & scan.bandMask;
  const uint64_t sent = values.nonzero[scan.al + 1];
  const uint64_t becoming = inBand & ~sent;
  const int last = becoming ? highestBit(becoming) : 0;  // the last new value
  int previous = scan.first - 1;
  int zeros = 0;
  long buffered = 0;
  for (uint64_t mask = inBand; mask; mask &= mask - 1) {
    const int position = __builtin_ctzll(mask);
    zeros += position - previous - 1;
    previous = position;
    while (zeros > 15 && position <= last) {
      scan.sendEobRun();
      scan.counts[zeroRun]++;
      zeros -= 16;
      scan.extraBits += uint64_t(buffered);
      buffered = 0;
    }
    if (sent >> position & 1) {
      buffered++;
      continue;
    }
    scan.sendEobRun();
    scan.counts[(zeros << 4) | 1]++;
    scan.extraBits += 1 + uint64_t(buffered);
    buffered = 0;
    zeros = 0;
  }
  zeros += scan.last - previous;
  if (zeros > 0 || buffered > 0) {
    scan.eobRun++;
    scan.correctionBits += buffered;
    if (scan.eobRun == longestEobRun || scan.correctionBits > mostCorrectionBits - DCTSIZE2 + 1)
      scan.sendEobRun();
  }
}

uint64_t bytesOf(j_compress_ptr cinfo, ScanCount& scan) {
  scan.sendEobRun();
  JHUFF_TBL table = {};
  long counts[257];
  for (int i = 0; i < 257; i++) counts[i] = scan.counts[i];
  jpeg_gen_optimal_table(cinfo, &table, counts);  // clobbers the counts
  uint64_t bits = scan.extraBits;
  int symbols = 0;
  for (int length = 1; length <= 16; length++) {
    for (int i = 0; i < table.bits[length]; i++, symbols++)
      bits += uint64_t(scan.counts[table.huffval[symbols]]) * uint64_t(length);
  }
  return (bits + 7) / 8 + dhtBytes + uint64_t(symbols) + sosBytes;
}

void countComponent(const CoefficientPlane& plane, JDIMENSION width, JDIMENSION height,
                    std::vector<ScanCount*>& scans, const volatile LONG* abandoned) {
  bool levelUsed[mostPointTransform + 1] = {};
  for (ScanCount* scan : scans) {
    if (!scan->refinement) levelUsed[scan->al] = true;
    for (int k = scan->first; k <= scan->last; k++) scan->bandMask |= uint64_t(1) << k;
  }
  std::vector<LevelTotals> totals(mostPointTransform + 1);
  BlockValues values;
  for (JDIMENSION row = 0; row < height; row++) {
    if (*abandoned) throw errUserCanceled;
    const JBLOCKROW blocks = plane.rows[row];
    for (JDIMENSION column = 0; column < width; column++) {
      if (!gather(blocks[column], values)) throw errGeneric;
      for (int al = 0; al <= mostPointTransform; al++)
        if (levelUsed[al]) addLevel(values, al, totals[size_t(al)]);
      for (ScanCount* scan : scans)
        (scan->refinement ? countRefinement : countFirst)(values, *scan);
    }
  }
  for (ScanCount* scan : scans)
    if (!scan->refinement) addTotals(totals[size_t(scan->al)], *scan);
}

}  // namespace

void countBandBytes(j_compress_ptr described, const CoefficientPlanes& planes,
                    const SpectralBand* bands, int count, uint64_t* bytes,
                    const volatile LONG* abandoned) {
  if (planes.count != described->num_components || planes.count > MAX_COMPONENTS)
    throw errParameter;
  int largestH = 1, largestV = 1;
  for (int i = 0; i < planes.count; i++) {
    const jpeg_component_info& info = described->comp_info[i];
    if (info.h_samp_factor > largestH) largestH = info.h_samp_factor;
    if (info.v_samp_factor > largestV) largestV = info.v_samp_factor;
  }
  try {
    // Each band's scans: its first, then a refinement for each bit below.
    std::vector<ScanCount> scans;
    std::vector<int> bandOf;
    for (int i = 0; i < count; i++) {
      const SpectralBand& band = bands[i];
      if (band.component < 0 || band.component >= planes.count || band.first < 1 ||
          band.last < band.first || band.last >= DCTSIZE2 || band.al < 0 ||
          band.al > mostPointTransform)
        throw errParameter;
      for (int al = band.al; al >= 0; al--) {
        ScanCount scan;
        scan.component = band.component;
        scan.first = band.first;
        scan.last = band.last;
        scan.al = al;
        scan.refinement = al < band.al;
        scans.push_back(scan);
        bandOf.push_back(i);
      }
    }
    for (int c = 0; c < planes.count; c++) {
      const jpeg_component_info& info = described->comp_info[c];
      // jcmaster.c's initial_setup: a component's blocks in a scan of it alone.
      const JDIMENSION width = roundedUpQuotient(
          described->image_width * JDIMENSION(info.h_samp_factor), JDIMENSION(largestH * DCTSIZE));
      const JDIMENSION height = roundedUpQuotient(
          described->image_height * JDIMENSION(info.v_samp_factor), JDIMENSION(largestV * DCTSIZE));
      const CoefficientPlane& plane = planes.planes[c];
      if (!plane.rows || plane.rowCount < height || plane.blocksPerRow < width) throw errParameter;
      std::vector<ScanCount*> own;
      for (ScanCount& scan : scans)
        if (scan.component == c) own.push_back(&scan);
      if (!own.empty()) countComponent(plane, width, height, own, abandoned);
    }
    for (int i = 0; i < count; i++) bytes[i] = 0;
    for (size_t s = 0; s < scans.size(); s++) bytes[bandOf[s]] += bytesOf(described, scans[s]);
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
}

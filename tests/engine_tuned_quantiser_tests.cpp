// The rate-distortion quantiser against a search of every choice it may
// make, with costs counted the way the entropy coder sends a block; and the
// whole image's quantisation against a recount of what it made.
#include <gtest/gtest.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first
#include <string.h>

#include <jpeglib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "api/Owners.h"
#include "engine/codec/CodecErrors.h"
#include "engine/codec/CodecInternals.h"
#include "engine/codec/CompressorStart.h"
#include "engine/codec/TunedTables.h"
#include "engine/job/CompressionJob.h"
#include "engine/job/JobSizingSource.h"
#include "engine/transform/CapturedTransform.h"
#include "engine/transform/SymbolCounts.h"
#include "engine/tuned/RdoQuantiser.h"
#include "engine/tuned/TunedQuantiser.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/TestImage.h"
#include "host/Netpbm.h"

namespace {

// The number of bits in the magnitude, which is both the size half of an AC symbol and the count
// of extra bits sent after it. 0 gives 0, and -5 has the magnitude 101 in binary and gives 3.
int sizeOf(int value) {
  int size = 0;
  for (unsigned magnitude = unsigned(value < 0 ? -value : value); magnitude; magnitude >>= 1)
    size++;
  return size;
}

// D + lambda × R of a block's AC coefficients, R as the coder sends them:
// ZRLs before a value after 16 or more zeros, a symbol and the value's bits,
// an EOB after the last value unless it is the 63rd.
double blockCost(const int* zigzagValues, const double* scaled, const AcRates& rates,
                 double lambda) {
  double error = 0, bits = 0;
  int run = 0, last = 0;
  // Position 0 is left out, as the DC is not part of the choice. The error is summed for zeros
  // too, since dropping a value to 0 is paid for here.
  for (int k = 1; k < 64; k++) {
    const double difference = scaled[k] - zigzagValues[k];
    error += difference * difference;
    if (zigzagValues[k] == 0) {
      run++;
      continue;
    }
    // ZRLs are charged only once a value follows, because zeros at the end are covered by the EOB.
    // A run of 35 costs two ZRLs and leaves 3 for the symbol below.
    for (; run > 15; run -= 16) bits += rates.symbolBits[0xF0];
    const int size = sizeOf(zigzagValues[k]);
    // The run is now at most 15 and fits the high four bits. After 3 zeros the value -2 has size
    // 2, so it costs symbol 0x32 and 2 more bits.
    bits += rates.symbolBits[(run << 4) | size] + size;
    run = 0;
    last = k;
  }
  // A block with no AC value leaves last at 0 and so pays for an EOB too.
  if (last < 63) bits += rates.symbolBits[0];
  return error + lambda * bits;
}

// The two vectors run in parallel: values[n] holds the choices for positions[n], so both must be
// extended together.
struct Candidates {
  std::vector<int> positions;            // zigzag positions with a plain value
  std::vector<std::vector<int>> values;  // the choices at each
};

// The least cost of any choice, by trying them all.
double searchedCost(const Candidates& candidates, std::vector<int> zigzagValues,
                    const double* scaled, const AcRates& rates, double lambda, size_t next = 0) {
  // All positions are set. With no candidates this is reached at once and gives the cost of the
  // block as passed in.
  if (next == candidates.positions.size())
    return blockCost(zigzagValues.data(), scaled, rates, lambda);
  double best = 1e300;
  for (int value : candidates.values[next]) {
    // zigzagValues is a copy private to this call, so nothing has to be undone between choices.
    // With up to 3 choices at each of 7 positions the search prices at most 2187 blocks.
    zigzagValues[size_t(candidates.positions[next])] = value;
    const double cost = searchedCost(candidates, zigzagValues, scaled, rates, lambda, next + 1);
    if (cost < best) best = cost;
  }
  return best;
}

// Copies index for index, so the values keep the order tunedQuantTables gave them, which the tests
// read as natural order. The rest of the table is zeroed.
JQUANT_TBL tableOf(const uint16_t* values) {
  JQUANT_TBL table = {};
  for (int i = 0; i < 64; i++) table.quantval[i] = values[i];
  return table;
}

// A block whose plain rounding leaves `nonzero` AC values at random places,
// most of them small, as photographs have.
void randomBlock(std::mt19937& random, const JQUANT_TBL& table, int nonzero, JCOEF* unquantised) {
  // The coefficients are 8 times too large at this stage, so one step is 8 times the table value.
  // For a table value of 10 the step is 80 and the noise stays within ±39, which rounds to 0.
  for (int i = 0; i < 64; i++) {
    // Below half a step: plain rounding makes it 0.
    const int step = 8 * table.quantval[i];
    unquantised[i] =
        JCOEF(std::uniform_int_distribution<int>(-(step / 2 - 1), step / 2 - 1)(random));
  }
  // Replaces the noise the loop put at index 0, which is the DC in both zigzag and natural order.
  unquantised[0] = JCOEF(std::uniform_int_distribution<int>(-600, 600)(random));
  for (int n = 0; n < nonzero; n++) {
    // The same position may be drawn twice, and the later value then replaces the earlier one, so
    // nonzero is the most a block can have, not the exact number.
    const int k = std::uniform_int_distribution<int>(1, 63)(random);
    const int natural = jpeg_natural_order[k];
    // The added 0.5 starts every magnitude at half a step, clear of the noise, which stays below
    // it.
    const double steps = std::exponential_distribution<double>(0.6)(random) + 0.5;
    const int sign = random() & 1 ? 1 : -1;
    const int value = int(sign * steps * 8 * table.quantval[natural]);
    // The limit of 16376 keeps the value inside a 16-bit JCOEF; without it a large draw on a
    // coarse table could wrap round and change sign.
    unquantised[natural] = JCOEF(value > 2047 * 8    ? 2047 * 8
                                 : value < -2047 * 8 ? -2047 * 8
                                                     : value);
  }
}

// Whole bit counts from 2 to 16, unrelated to any real Huffman code, so that the quantiser must
// follow the rates it is given. The 20 draws below may repeat a symbol, and may also hit the EOB
// or the ZRL.
AcRates randomRates(std::mt19937& random) {
  AcRates rates;
  for (float& bits : rates.symbolBits)
    bits = float(std::uniform_int_distribution<int>(2, 16)(random));
  // A few symbols the first pass never saw.
  for (int i = 0; i < 20; i++) rates.symbolBits[random() & 255] = 17;
  return rates;
}

TEST(RdoQuantiser, FindsTheLeastCostOfEveryChoice) {
  std::mt19937 random(21);
  uint16_t luma[64], chroma[64];
  for (int quality : {20, 50, 75, 90}) {
    tunedQuantTables(quality, luma, chroma);
    const JQUANT_TBL table = tableOf(luma);
    for (int trial = 0; trial < 300; trial++) {
      SCOPED_TRACE(testing::Message() << "quality " << quality << " trial " << trial);
      const AcRates rates = randomRates(random);
      // Every third trial has a lambda of exactly 0, which the plain-error check at the end relies
      // on. The multiplier, the number of values and the last argument of rdoQuantiseBlock go by
      // the trial modulo 3, 7 and 2, so the first 42 trials already meet every combination.
      const float lambda = rdoLambda(quality) * float(trial % 3);
      const RdoTable rdo = rdoTableOf(table, &rates, lambda);
      JCOEF unquantised[64], plain[64], tuned[64];
      randomBlock(random, table, 1 + trial % 7, unquantised);
      quantiseBlockPortable(unquantised, rdo.divisors, plain);
      rdoQuantiseBlock(unquantised, rdo, tuned, trial % 2 == 0);
      ASSERT_EQ(tuned[0], plain[0]) << "the DC keeps its plain rounding";
      Candidates candidates;
      double scaled[64] = {};
      std::vector<int> chosen(64, 0);
      for (int k = 1; k < 64; k++) {
        const int natural = jpeg_natural_order[k];
        // Uses the quantiser's own inverse step, so both sides measure the error in the same units
        // of one step. Entry 0 stays 0 and is not read by blockCost.
        scaled[k] = unquantised[natural] * double(rdo.inverseStep[natural]);
        chosen[size_t(k)] = tuned[natural];
        const int p = plain[natural];
        // The choices are 0, the plain value and the one next to it towards 0. A plain 3 gives 0,
        // 3 and 2; a plain 1 gives only 0 and 1, as its neighbour is 0 already; a plain 0 must
        // stay 0.
        std::vector<int> values = {0};
        if (p) values.push_back(p);
        if (p > 1 || p < -1) values.push_back(p > 0 ? p - 1 : p + 1);
        ASSERT_NE(std::find(values.begin(), values.end(), int(tuned[natural])), values.end())
            << "position " << k;
        // Positions that round to 0 are not searched; they keep the 0 they have in the block
        // handed to searchedCost.
        if (p) candidates.positions.push_back(k), candidates.values.push_back(values);
      }
      const double best = searchedCost(candidates, std::vector<int>(64, 0), scaled, rates, lambda);
      // Costs are compared rather than values, since two different choices may cost the same. The
      // tolerance grows with the cost, to about 0.041 at a cost of 40, because the rates and
      // lambda are floats.
      EXPECT_NEAR(blockCost(chosen.data(), scaled, rates, lambda), best, 1e-3 * (1 + best));
      if (lambda == 0) {
        // Bits cost nothing: the plain error, but for ties at half a step.
        double plainError = 0, tunedError = 0;
        for (int k = 1; k < 64; k++) {
          const int natural = jpeg_natural_order[k];
          plainError += (scaled[k] - plain[natural]) * (scaled[k] - plain[natural]);
          tunedError += (scaled[k] - tuned[natural]) * (scaled[k] - tuned[natural]);
        }
        EXPECT_LE(tunedError, plainError + 1e-4);
      }
    }
  }
}

// Gives packed RGB rows without padding; a file with one channel has it repeated in all three. The
// read is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
TestImage photograph() {
  Document photo;
  std::string error;
  EXPECT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
  TestImage image;
  image.width = uint32_t(photo.width());
  image.height = uint32_t(photo.height());
  image.rowBytes = int32_t(image.width * 3);
  image.pixels.resize(size_t(image.rowBytes) * image.height);
  for (uint32_t y = 0; y < image.height; y++)
    for (uint32_t x = 0; x < image.width; x++)
      for (int c = 0; c < 3; c++)
        image.pixel(x, y)[c] = photo.pixel(int32_t(x), int32_t(y))[photo.channels() == 1 ? 0 : c];
  return image;
}

// The counts of the blocks as the coder walks them, recounted independently.
SequentialCounts recount(j_compress_ptr cinfo, const CapturedTransform& transform,
                         const std::vector<std::vector<JCOEF>>& blocks) {
  SequentialCounts counts;
  const int components = transform.components();
  // Luma has the largest sampling: whole MCUs cover its blocks.
  const TransformComponent& luma = transform.component(0);
  // Rounds up to whole MCUs: 5 blocks at a sampling of 2 make 3 MCUs, the last of them half
  // padding.
  const JDIMENSION across =
      (luma.widthInBlocks + JDIMENSION(luma.hSampling) - 1) / JDIMENSION(luma.hSampling);
  const JDIMENSION down =
      (luma.heightInBlocks + JDIMENSION(luma.vSampling) - 1) / JDIMENSION(luma.vSampling);
  // Each component has its own DC prediction, starting at 0, even where two components add to the
  // same table's counts. The walk must therefore follow MCU order: with 2 × 2 sampling both rows
  // of an MCU come before the next MCU, and another order would give other differences.
  int lastDc[MAX_COMPONENTS] = {};
  for (JDIMENSION mcuRow = 0; mcuRow < down; mcuRow++) {
    for (JDIMENSION mcuColumn = 0; mcuColumn < across; mcuColumn++) {
      for (int i = 0; i < components; i++) {
        const TransformComponent& layout = transform.component(i);
        const jpeg_component_info& info = cinfo->comp_info[i];
        for (int y = 0; y < layout.vSampling; y++) {
          for (int x = 0; x < layout.hSampling; x++) {
            const JDIMENSION row = mcuRow * JDIMENSION(layout.vSampling) + JDIMENSION(y);
            const JDIMENSION column = mcuColumn * JDIMENSION(layout.hSampling) + JDIMENSION(x);
            if (row < layout.heightInBlocks && column < layout.widthInBlocks) {
              // Blocks lie row after row, 64 coefficients each: row 2, column 1 of a component 5
              // blocks wide is block 11 and starts at 704.
              const JCOEF* block = &blocks[size_t(i)][(row * layout.widthInBlocks + column) * 64];
              EXPECT_TRUE(countBlockPortable(block, lastDc[i], counts.dc[info.dc_tbl_no],
                                             counts.ac[info.ac_tbl_no]));
              lastDc[i] = block[0];
            } else {
              // Padding leaves lastDc alone, so the next real block is still differenced against
              // the last real one.
              countPaddingBlock(counts.dc[info.dc_tbl_no], counts.ac[info.ac_tbl_no]);
            }
          }
        }
      }
    }
  }
  return counts;
}

TEST(TunedQuantiser, CountsWhatItMakesAndCodesFewerBitsThanPlainRounding) {
  TestImage image = photograph();
  CompressionJob job(image.width, image.height, image.pixels.data(), image.rowBytes, nullptr, 0);
  const SizingSource source = sizingSourceOf(job, false);
  const volatile LONG notAbandoned = 0;
  for (uint8_t better : {0, 1}) {
    CompressionSettings settings;
    settings.betterImage = better;
    CapturedTransform transform;
    // Captured once for each betterImage value, before a quality is set, and then shared by the
    // eight runs below, so quantising must not depend on an earlier run.
    transform.capture(source, settings, &notAbandoned, 1);
    for (int quality : {10, 50, 75, 95}) {
      // Each thread count is held to the recount of its own blocks, so counts lost or doubled
      // where threads divide the work would show up.
      for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(testing::Message() << "better " << int(better) << " quality " << quality
                                        << " threads " << threads);
        settings.quality = uint8_t(quality);
        Compressor parameters;
        jpeg_create_compress(parameters.get());
        describeCompression(parameters.get(), source.shape, settings);
        std::vector<std::vector<JCOEF>> blocks(size_t(transform.components()));
        std::vector<std::vector<JBLOCKROW>> rows(size_t(transform.components()));
        TunedComponent components[MAX_COMPONENTS];
        for (int i = 0; i < transform.components(); i++) {
          const TransformComponent& layout = transform.component(i);
          // Sized before the row pointers are taken and not resized after, as that would leave the
          // pointers in rows dangling.
          blocks[size_t(i)].resize(size_t(layout.widthInBlocks) * layout.heightInBlocks * 64);
          for (JDIMENSION row = 0; row < layout.heightInBlocks; row++)
            rows[size_t(i)].push_back(
                reinterpret_cast<JBLOCKROW>(&blocks[size_t(i)][row * layout.widthInBlocks * 64]));
          const jpeg_component_info& info = parameters->comp_info[i];
          components[i] = {parameters->quant_tbl_ptrs[info.quant_tbl_no], info.dc_tbl_no,
                           info.ac_tbl_no, rows[size_t(i)].data()};
        }
        // Fills blocks through the row pointers; the recount below then reads the coefficients
        // from there, not from the outcome.
        const TunedOutcome outcome =
            quantiseTuned(parameters.get(), transform, components, quality, Quantisation::best,
                          true, threads, &notAbandoned);
        EXPECT_TRUE(outcome.tuned);
        EXPECT_LT(outcome.tunedBits, outcome.plainBits);
        const SequentialCounts counts = recount(parameters.get(), transform, blocks);
        for (int t = 0; t < 2; t++) {
          // 257 slots: the 256 byte values and the extra one that jpeg_gen_optimal_table reserves
          // for itself.
          for (int symbol = 0; symbol < 257; symbol++) {
            ASSERT_EQ(outcome.counts.dc[t].counts[symbol], counts.dc[t].counts[symbol])
                << "DC table " << t << " symbol " << symbol;
            ASSERT_EQ(outcome.counts.ac[t].counts[symbol], counts.ac[t].counts[symbol])
                << "AC table " << t << " symbol " << symbol;
          }
        }
        EXPECT_EQ(sequentialBits(parameters.get(), outcome.counts), outcome.tunedBits);
        // The tables the file gets are the library's own for those counts.
        for (int t = 0; t < 2; t++) {
          const TableCounts* kinds[2] = {&outcome.counts.dc[t], &outcome.counts.ac[t]};
          const JHUFF_TBL* made[2] = {&outcome.tables.dc[t], &outcome.tables.ac[t]};
          for (int kind = 0; kind < 2; kind++) {
            // jpeg_gen_optimal_table destroys the counts it works on, so it gets a copy and the
            // outcome stays intact.
            TableCounts copy = *kinds[kind];
            // Zeroed because the library fills huffval only for symbols in use, while the
            // comparison covers the whole array.
            JHUFF_TBL expected = {};
            jpeg_gen_optimal_table(parameters.get(), &expected, copy.counts);
            EXPECT_EQ(memcmp(made[kind]->bits, expected.bits, sizeof expected.bits), 0)
                << "table " << t << " kind " << kind;
            EXPECT_EQ(memcmp(made[kind]->huffval, expected.huffval, sizeof expected.huffval), 0)
                << "table " << t << " kind " << kind;
          }
        }
      }
    }
  }
}

}  // namespace

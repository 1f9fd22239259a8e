/*
 * Sets up a measuring job over the document's samples and hands it to a TargetSearch. The callback
 * given to the search measures each quality it is asked for and logs the result in trials before
 * answering with the size. sizeAt later looks sizes up in that log.
 */
#include "helpers/EngineTargetSearch.h"

#include "engine/job/CompressionJob.h"
#include "engine/job/TargetSearch.h"
#include "helpers/SettingsCases.h"

namespace {

class NoProgress : public SearchProgress {
 public:
  void showProgress(double, double) override {}
};

}  // namespace

uint32_t EngineSearch::sizeAt(unsigned wanted) const {
  for (const auto& trial : trials)
    if (trial.first == wanted) return trial.second;
  return 0;
}

EngineSearch engineTargetSearch(Document& document, const CompressionSettings& settings,
                                uint32_t targetBytes) {
  // Rows are taken as unpadded, width times channels bytes apart, and no mask is passed.
  CompressionJob job(uint32_t(document.width()), uint32_t(document.height()), document.samples(),
                     document.width() * document.channels(), nullptr, 0);
  applySettings(job, settings);
  job.setMode(RunMeasure);
  TargetSearch search;
  search.setJob(&job);
  search.begin(targetBytes);
  NoProgress progress;
  EngineSearch result;
  search.search(progress, [&](unsigned quality) {
    result.trials.push_back({quality, search.measureQuality(quality)});
    return result.trials.back().second;
  });
  result.quality = qualityOfTargetIndex(search.probe);
  return result;
}

// Writing and reading a project-sized JSON document.
#include "support/JsonText.hpp"

#include <benchmark/benchmark.h>

namespace {

// A thousand entries; for i = 3, "key3" holds the name "value/3", n = 1.5 and the list.
quarnel::Json sampleDocument() {
  quarnel::Json json = quarnel::Json::object();
  for (int i = 0; i < 1000; ++i)
    json["key" + std::to_string(i)] = {{"name", "value/" + std::to_string(i)}, {"n", i * 0.5}, {"list", {1, 2, 3}}};
  return json;
}

void prettyWriting(benchmark::State& state) {
  const auto json = sampleDocument();
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::prettyJSONString(json));
}
BENCHMARK(prettyWriting);

void parsing(benchmark::State& state) {
  // The text is made once before the loop, so only parsing is timed.
  const std::string text = quarnel::prettyJSONString(sampleDocument());
  for (auto _ : state) benchmark::DoNotOptimize(quarnel::parseJson(text));
  // Total bytes parsed over all iterations, from which the library reports throughput.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(parsing);

}  // namespace

BENCHMARK_MAIN();

#pragma once

// Boost.JSON as the anchor of the JSON benchmarks: its parse of one text into
// its DOM, and its serialize of that DOM.

#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

namespace bench {

inline void set_bytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// Boost's DOM of the text. Boost must accept the text, or the comparison
// means nothing: a refusal ends the program.
inline boost::json::value boost_dom(const std::string& text, const char* program) {
    boost::json::error_code ec;
    boost::json::value dom = boost::json::parse(text, ec);
    if (ec) {
        std::cerr << program << ": Boost refused the text: " << ec.message() << "\n";
        std::exit(1);
    }
    return dom;
}

inline void boost_parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto value = boost::json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    set_bytes(state, text.size());
}

inline void boost_serialize(benchmark::State& state, const boost::json::value& dom, std::size_t bytes) {
    for (auto _ : state) {
        auto text = boost::json::serialize(dom);
        benchmark::DoNotOptimize(text);
    }
    set_bytes(state, bytes);
}

}  // namespace bench

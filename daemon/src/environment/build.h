#pragma once

// What this build is: its environment, release version and source revision,
// all fixed when the programs are built.

#include <string_view>

namespace vantor::environment {

enum class Environment { production, staging };

#if defined(VANTOR_ENVIRONMENT_STAGING)
inline constexpr Environment kBuildEnvironment = Environment::staging;
#else
inline constexpr Environment kBuildEnvironment = Environment::production;
#endif

constexpr std::string_view environment_name(Environment environment) {
    return environment == Environment::staging ? "staging" : "production";
}

inline constexpr std::string_view kReleaseVersion = "1.0.14";

// The build's source revision: 40 lower-case hexadecimal digits.
std::string_view source_commit() noexcept;

}  // namespace vantor::environment

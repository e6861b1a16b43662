#pragma once

// A content-security policy as its directives, in order, for adding sources
// to one directive and writing it back.

#include <string>
#include <string_view>
#include <vector>

namespace vantor::framework {

struct PolicyDirective {
    std::string name;
    std::vector<std::string> sources;
};

std::vector<PolicyDirective> parse_policy(std::string_view text);
std::string write_policy(const std::vector<PolicyDirective>& directives);

// Appends sources to the named directive (creating it at the end when
// missing), skipping sources that it holds already.
void add_sources(std::vector<PolicyDirective>& directives, std::string_view name,
                 const std::vector<std::string>& sources);

}  // namespace vantor::framework

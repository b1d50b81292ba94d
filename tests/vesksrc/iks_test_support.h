#pragma once
// Parsed XML trees and stacks that free themselves, for the tests that feed
// the library stanza text.

#include <iksemel.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace iks_test {

struct TreeDeleter {
    void operator()(iks* x) const { iks_delete(x); }
};
using Tree = std::unique_ptr<iks, TreeDeleter>;

// The tree of the text; a parse error fails the test.
inline Tree parse(const std::string& xml) {
    int err = 0;
    iks* x = iks_tree(xml.c_str(), xml.size(), &err);
    EXPECT_EQ(err, IKS_OK) << xml;
    return Tree(x);
}

struct StackDeleter {
    void operator()(ikstack* s) const { iks_stack_delete(s); }
};
using Stack = std::unique_ptr<ikstack, StackDeleter>;

// A field's text, with null shown as "(null)" so that it compares.
inline std::string str(const char* s) {
    return s ? s : "(null)";
}

} // namespace iks_test

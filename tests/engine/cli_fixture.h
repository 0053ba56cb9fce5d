// A scratch folder for command-line tests: an empty dictionary in dic/, files written on
// demand, everything removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace rivavez::test {

class CliFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/rivavez-cli-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        std::filesystem::create_directory(dir_ + "/dic");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string file(const std::string &name, const std::string &bytes)
    {
        const std::string p = dir_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string dir_;
};

} // namespace rivavez::test

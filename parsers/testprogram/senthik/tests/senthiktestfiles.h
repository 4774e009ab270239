// Temporary SENTHIK files for the tests: one folder per test, removed afterwards.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class SenthikTempDir
{
public:
    SenthikTempDir()
    {
        char pattern[] = "/tmp/senthik_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made ? made : "";
    }
    ~SenthikTempDir()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    SenthikTempDir(const SenthikTempDir&) = delete;
    SenthikTempDir& operator=(const SenthikTempDir&) = delete;

    const std::string& path() const { return m_path; }

    // Writes the file (creating its folder) and returns its full name.
    std::string write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path file = std::filesystem::path(m_path) / name;
        std::filesystem::create_directories(file.parent_path());
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (f) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        return file.string();
    }

private:
    std::string m_path;
};

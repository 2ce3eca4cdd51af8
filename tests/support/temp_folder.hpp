#pragma once
// A fresh folder under the system's temporary folder for one test, removed with its
// contents when the object goes.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace ntk::testing {

class TempFolder {
  public:
    TempFolder() {
        std::random_device entropy;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::filesystem::path made;
        do {
            made = base / ("ntk-test-" + std::to_string(entropy()));
        } while (!std::filesystem::create_directory(made));
        // Resolved, so that paths a program reports (from its own resolved location)
        // compare equal to ours.
        path_ = std::filesystem::canonical(made);
    }

    ~TempFolder() {
        std::error_code ignored;
        // A folder a test left read-only must become writable again to be removed.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            if (entry.is_directory(ignored)) {
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(path_, ignored);
    }

    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace ntk::testing

// tests/version_test.cpp - the version header clients compile against.

#include "tag_list/version.h"

#include <string>

#include <gtest/gtest.h>

#if defined(_WIN32)
#  include <windows.h>

#  include <vector>
#endif

// Plain integers, so that clients can test them in the preprocessor.
#if TAG_LIST_VERSION_MAJOR < 1
#  error "tag_list/version.h: the major version is not a number of 1 or more"
#endif

namespace {

TEST(VersionTest, HeaderCarriesTheProjectVersion) {
  const std::string version = std::to_string(TAG_LIST_VERSION_MAJOR) + "." +
                              std::to_string(TAG_LIST_VERSION_MINOR) + "." +
                              std::to_string(TAG_LIST_VERSION_PATCH);
  EXPECT_EQ(version, TAG_LIST_PROJECT_VERSION);
}

#if defined(_WIN32)

// A DLL's version resource, as Explorer and installers read it.
class VersionResource {
 public:
  explicit VersionResource(const char* module_name) {
    char path[MAX_PATH] = {};
    const HMODULE module = GetModuleHandleA(module_name);
    if (module == nullptr || GetModuleFileNameA(module, path, MAX_PATH) == 0) return;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return;
    data_.resize(size);
    if (!GetFileVersionInfoA(path, 0, size, data_.data())) data_.clear();
  }

  bool found() const { return !data_.empty(); }

  const VS_FIXEDFILEINFO* fixed() const {
    return static_cast<const VS_FIXEDFILEINFO*>(value("\\"));
  }

  // A value of the US English, Unicode string table; "" when it is missing.
  std::string text(const std::string& name) const {
    const void* found = value("\\StringFileInfo\\040904B0\\" + name);
    return found == nullptr ? std::string() : static_cast<const char*>(found);
  }

 private:
  const void* value(const std::string& path) const {
    void* found = nullptr;
    UINT length = 0;
    if (data_.empty() ||
        !VerQueryValueA(data_.data(), path.c_str(), &found, &length) || length == 0) {
      return nullptr;
    }
    return found;
  }

  std::vector<char> data_;
};

// Each of the three DLLs this program loads carries the project's version,
// and names itself and the product.
TEST(VersionTest, EveryDllCarriesAVersionResource) {
  const DWORD version_ms = (TAG_LIST_VERSION_MAJOR << 16) | TAG_LIST_VERSION_MINOR;
  const DWORD version_ls = TAG_LIST_VERSION_PATCH << 16;
  for (const char* dll : {"tag_list.dll", "storage_manager.dll", "zqkernel.dll"}) {
    SCOPED_TRACE(dll);
    const VersionResource resource(dll);
    ASSERT_TRUE(resource.found());
    const VS_FIXEDFILEINFO* fixed = resource.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, version_ms);
    EXPECT_EQ(fixed->dwFileVersionLS, version_ls);
    EXPECT_EQ(fixed->dwProductVersionMS, version_ms);
    EXPECT_EQ(fixed->dwProductVersionLS, version_ls);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    EXPECT_EQ(resource.text("FileVersion"), TAG_LIST_PROJECT_VERSION);
    EXPECT_EQ(resource.text("ProductVersion"), TAG_LIST_PROJECT_VERSION);
    EXPECT_EQ(resource.text("ProductName"), "tag_list");
    EXPECT_EQ(resource.text("OriginalFilename"), dll);
    EXPECT_NE(resource.text("FileDescription"), "");
    EXPECT_EQ(resource.text("LegalCopyright").rfind("Copyright ", 0), 0u);
  }
}

#endif  // _WIN32

}  // namespace

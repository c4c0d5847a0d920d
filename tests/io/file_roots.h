// Test fixture: a temporary folder with current, working, program and save folders the file layer
// is pointed at, and the debug console captured.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/io/allow_list.h"
#include "engine/io/directories.h"
#include "engine/io/path_mapping.h"
#include "engine/platform/console_capture.h"

class FileRootsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vn_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    cwd = root + "/cwd";
    work = root + "/work/";
    program = root + "/program/";
    save = root + "/save/";
    for (const std::string& d : {cwd, work, program, save}) std::filesystem::create_directories(d);
    Directories_Clear();
    Directories_Use(cwd.c_str(), work.c_str(), program.c_str(), save.c_str());
    Options_NoFileRestriction = false;
  }
  void TearDown() override {
    Directories_Clear();
    AllowList_Clear(&g_ReadAllowList);
    AllowList_Clear(&g_WriteAllowList);
    Options_NoFileRestriction = false;
    std::filesystem::remove_all(root);
  }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string root, cwd, work, program, save;
  ConsoleCapture debug{&g_DebugConsole};
};

#pragma once
// The parser description of the command line together with the storage its
// options fill; CommandLine.cpp parses with it. Built afresh for every
// parse, so parsing keeps no state between calls. The description is kept
// apart from the parse so that neither unit is slow to compile.
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Torvane/CommandLine.hpp"

namespace Torvane::CommandLine {

// A repeated NAME:VALUE option, folded into a map; the last occurrence of a
// name wins.
struct ResourceOption {
  std::vector<std::string> arguments;

  std::map<std::string, std::string> fold() const;
};

class CommandLineParser {
public:
  CommandLineParser();

  CLI::App& app() { return app_; }

  Options options() const;

private:
  CLI::App* addCommand(const std::string& name, const std::string& description);

  void buildCheck();
  Torvane::TypeCheck::TypeCheckOptions checkOptions() const;
  void buildCompile();
  Torvane::Compile::CompileOptions compileOptions() const;
  void buildVerify();
  Torvane::Verify::VerifyOptions verifyOptions() const;
  void buildValidate();
  Torvane::Validate::ValidateOptions validateOptions() const;
  void buildExport();
  Torvane::Export::ExportOptions exportOptions() const;

  CLI::App app_;

  struct {
    bool version = false;
    std::string outFile, errFile, logFile, logging;
  } globalValues_;
  struct {
    CLI::Option *version, *outFile, *errFile, *logFile, *logging;
  } global_{};

  CLI::App* check_ = nullptr;
  struct {
    std::string specification, typeSystem;
    CLI::Option* typeSystemOption = nullptr;
  } checkValues_;

  CLI::App* compile_ = nullptr;
  struct {
    std::string target, specification, output, moduleName, cache;
    std::vector<std::string> declarations;
    ResourceOption networks, datasets, parameters;
    bool json = false;
    CLI::Option *outputOption = nullptr, *moduleNameOption = nullptr, *cacheOption = nullptr;
  } compileValues_;

  CLI::App* verify_ = nullptr;
  struct {
    std::string specification, cache, verifier, verifierLocation;
    std::vector<std::string> properties;
    ResourceOption networks, datasets, parameters;
    CLI::Option *cacheOption = nullptr, *verifierLocationOption = nullptr;
  } verifyValues_;

  CLI::App* validate_ = nullptr;
  struct {
    std::string cache;
  } validateValues_;

  CLI::App* export_ = nullptr;
  struct {
    std::string target, cache, output, moduleName;
    CLI::Option *outputOption = nullptr, *moduleNameOption = nullptr;
  } exportValues_;
};

} // namespace Torvane::CommandLine

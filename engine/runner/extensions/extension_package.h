// Extension packages: the EXTN records, their functions bound to native ones, the start and
// end functions, dispatch by id and the packages' typed options.
#pragma once
#include <cstdint>
#include <string>

struct RValue;
class KXObjectBase;

constexpr int32_t EXTENSION_MAX_STORED_TYPES = 16;
constexpr int32_t EXTENSION_TYPE_STRING = 1;
constexpr int32_t EXTENSION_TYPE_REAL = 2;
constexpr int32_t EXTENSION_OPTION_BOOL = 0;
constexpr int32_t EXTENSION_OPTION_NUMBER = 1;
constexpr int32_t EXTENSION_OPTION_STRING = 2;
// Packages of this folder take no part in binding; their options and start and end functions do.
constexpr const char* EXTENSION_UNBOUND_FOLDER = "WuxoGames";

struct CExtensionPackage;

class CExtensionFunction {
 public:
  virtual ~CExtensionFunction() = default;
  std::string name;          // the script-visible name
  std::string externalName;  // the symbol looked up in the library
  int32_t kind = 0;
  int32_t id = 0;
  int32_t argCount = -1;
  int32_t argTypes[EXTENSION_MAX_STORED_TYPES] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  int32_t returnType = EXTENSION_TYPE_REAL;
  CExtensionPackage* package = nullptr;  // set when bound
  int32_t ArgType(int32_t i) const { return i >= 0 && i < EXTENSION_MAX_STORED_TYPES ? argTypes[i] : 2; }
};

class CExtensionFile {
 public:
  virtual ~CExtensionFile();
  std::string fileName;
  std::string initFunction;
  std::string finalFunction;
  int32_t kind = 0;  // kept, never read
  int32_t functionCount = 0;
  CExtensionFunction** functions = nullptr;
  void Resize(int32_t count);
};

class CExtensionOption {
 public:
  virtual ~CExtensionOption() = default;
  std::string name;
  std::string value;  // base64
  int32_t kind = 0;
  std::string decoded;  // the decoded text of the last conversion
};

struct CExtensionPackage {
  virtual ~CExtensionPackage();
  std::string name;
  std::string folderName;
  std::string auxiliaryName;  // kept, never read
  int32_t fileCount = 0;
  CExtensionFile** files = nullptr;
  int32_t optionCount = 0;
  CExtensionOption** options = nullptr;
  void ResizeFiles(int32_t count);
  void ResizeOptions(int32_t count);
};

// Builds the package table from the EXTN payload at [payload, payload + size) of the image.
// Every record, list and text is checked against the chunk and the image before it is read;
// false (with what is wrong in *error) refuses the chunk and leaves no package.
bool Extension_LoadChunk(const uint8_t* image, uint32_t imageSize, uint32_t payload, uint32_t size,
                         const char** error);
// Binds the packages' native functions and runs each library's entry point.
void Extension_BindFunctions();
// The packages' start and end functions; false stops the game's start or end.
bool Extension_Initialize();
bool Extension_Finalize();
// Drops the packages and the per-id tables.
void Extension_Clear();

int32_t Extension_Count();
const CExtensionPackage* Extension_Get(int32_t index);
int32_t Extension_FindByName(const char* name);        // -1 when none
int32_t Extension_FindFunctionId(const char* name);    // -1 when none
int32_t Extension_MaxFunctionId();
bool Extension_CallFunction(KXObjectBase* self, KXObjectBase* other, int32_t id, int argc, RValue* args,
                            RValue* result);

// Options by package index: the count (-1 for a bad index), the names as an array, all of
// them as a struct, one by name (undefined when missing).
int32_t Extension_GetOptionCount(int32_t package);
void Extension_GetOptionNames(int32_t package, RValue* result);
void Extension_GetOptions(int32_t package, RValue* result);
void Extension_GetOptionValue(int32_t package, const char* option, RValue* result);
// The option itself (null when the package or option is missing), and its converted value.
CExtensionOption* Extension_FindOption(const char* package, const char* option);
void Extension_ConvertOption(CExtensionOption* option, RValue* result);

// The runner's start and end entries.
struct RunnerServices;
void Extension_FillRunnerServices(RunnerServices* services);

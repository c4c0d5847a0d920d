// The runner's life cycle: pre-initialisation, start-up, shutdown and restart.
#include "engine/runner/startup.h"
#include "engine/runner/input/input_recorder.h"
#include "engine/runner/input/virtual_key_builtins.h"
#include "engine/runner/network_seam.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/core/builtin_variables.h"
#include "engine/core/builtins.h"
#include "engine/core/code.h"
#include "engine/core/compiled_game.h"
#include "engine/core/error.h"
#include "engine/core/exception.h"
#include "engine/core/exception_builtins.h"
#include "engine/core/gc.h"
#include "engine/core/global_variables.h"
#include "engine/core/intrinsics.h"
#include "engine/core/job_workers.h"
#include "engine/core/js_object.h"
#include "engine/core/memory_manager.h"
#include "engine/core/object.h"
#include "engine/core/runner_state.h"
#include "engine/core/script.h"
#include "engine/core/var_names.h"
#include "engine/io/async_requests.h"
#include "engine/io/buffer_async.h"
#include "engine/io/directories.h"
#include "engine/io/ds_map_secure.h"
#include "engine/io/ini_builtins.h"
#include "engine/io/path_text.h"
#include "engine/platform/thread.h"
#include "engine/platform/timing.h"
#include "engine/lib/buffer_builtins.h"
#include "engine/lib/buffer_table.h"
#include "engine/core/crc32.h"
#include "engine/lib/ds_builtins.h"
#include "engine/lib/ds_map.h"
#include "engine/lib/ds_table.h"
#include "engine/lib/function_math.h"
#include "engine/platform/input_state.h"
#include "engine/core/vm.h"
#include "engine/runner/debug/vm_disasm.h"
#include "engine/platform/crash_handler.h"
#include "engine/runner/extensions/dll_calls.h"
#include "engine/runner/extensions/extension_package.h"
#include "engine/platform/message_box.h"
#include "engine/platform/scheduler_resolution.h"
#include "engine/runner/banner.h"
#include "engine/runner/builtins/builtin_vars_runner.h"
#include "engine/runner/builtins/builtins_gamepad.h"
#include "engine/runner/builtins/builtins_input.h"
#include "engine/runner/builtins/builtins_resource.h"
#include "engine/runner/builtins/file_builtins.h"
#include "engine/runner/builtins/highscore_builtins.h"
#include "engine/runner/builtins/misc_builtins.h"
#include "engine/runner/builtins/system_builtins.h"
#include "engine/runner/instances/collision_events.h"
#include "engine/runner/instances/collision_index.h"
#include "engine/runner/command_line.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/platform/console.h"
#include "engine/runner/datafile/code_buffers.h"
#include "engine/runner/datafile/data_file.h"
#include "engine/runner/rooms/room_particle_seam.h"
#include "engine/runner/rooms/room_camera_seam.h"
#include "engine/runner/rooms/room_effects_seam.h"
#include "engine/runner/datafile/debug_info.h"
#include "engine/runner/debug/debugger.h"
#include "engine/runner/datafile/background_chunk_seam.h"
#include "engine/runner/datafile/font_chunk_seam.h"
#include "engine/runner/datafile/shader_chunk_seam.h"
#include "engine/runner/rooms/room_layers.h"
#include "engine/runner/rooms/frame_step.h"
#include "engine/runner/rooms/frame_tick.h"
#include "engine/runner/datafile/game_options.h"
#include "engine/runner/objects/object_def.h"
#include "engine/runner/instances/instance.h"
#include "engine/runner/instances/instance_lifecycle.h"
#include "engine/runner/objects/profiler.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_list.h"
#include "engine/runner/rooms/run_state.h"
#include "engine/platform/runner_options.h"
#include "engine/runner/runner_services.h"
#include "engine/core/runtime_error.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/paths/path.h"

namespace {

constexpr int32_t kMessageMax = 1024;      // "Unable to find game!!: %s"
constexpr int32_t kCommandLineMax = 4096;  // the restart's command line
constexpr int32_t kSystemStatusSubtype = 75;

const CompiledGameInfo* s_Game = nullptr;
const RunnerLoopHooks* s_Hooks = nullptr;
bool s_ReadFromBundle = true;
bool s_JobWorkersStarted = false;
time_t s_StartTime = 0;
MemoryOutputFn s_SavedMemoryOutput = nullptr;

void Log(const char* text) { g_DebugConsole->Output("%s", text); }

void EndGameAfterError() { g_NewRoomCode = ROOM_CODE_ABORT; }
void ClearInputAfterError() { RUNNER_SERVICE(clearInput); }
const RuntimeErrorSeam kErrorSeam = {nullptr, nullptr, VM_InterpretedFrame, nullptr, ClearInputAfterError,
                                     EndGameAfterError};

void MemoryToReleaseConsole(const char* text) { g_ReleaseConsole->Output("%s", text); }

bool FileExists(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// The chunk loaders of the runner's own records, after the walk kept their ranges.
bool LoadKeptChunks() {
  if (const DataChunk* c = Data_FindChunk(Data_Tag("FONT")); c && g_DataFontSeam.loadChunk) {
    if (!g_DataFontSeam.loadChunk(Data_Image(), Data_ImageSize(), c->offset, c->size,
                                  Data_GetHeader().bytecodeVersion))
      return false;
  }
  if (const DataChunk* c = Data_FindChunk(Data_Tag("SHDR")); c && g_DataShaderSeam.loadChunk) {
    if (!g_DataShaderSeam.loadChunk(Data_Image(), Data_ImageSize(), c->offset, c->size)) return false;
  }
  if (g_RoomEffectsSeam && g_RoomEffectsSeam->loadChunk) {
    const DataChunk* c = Data_FindChunk(Data_Tag("FEDS"));
    if (!g_RoomEffectsSeam->loadChunk(Data_Image(), Data_ImageSize(), c ? c->offset : 0, c ? c->size : 0)) return false;
  }
  if (const DataChunk* c = Data_FindChunk(Data_Tag("TMLN"))) {
    if (!TMLN_Load(Data_Image(), Data_ImageSize(), c->offset, c->size)) return false;
  }
  const DataHeader& h = Data_GetHeader();
  // Before the rooms: a stretched room background takes its background's size. A file without
  // the chunk still empties the table of the file read before.
  if (g_DataBackgroundSeam.loadChunk) {
    const DataChunk* c = Data_FindChunk(Data_Tag("BGND"));
    if (!g_DataBackgroundSeam.loadChunk(Data_Image(), Data_ImageSize(), c ? c->offset : 0, c ? c->size : 0,
                                        Data_NewFormat()))
      return false;
  }
  if (g_DataLoadSequences && !g_DataLoadSequences()) return false;
  if (const DataChunk* c = Data_FindChunk(Data_Tag("OBJT"))) {
    if (!Object_Load(Data_Image(), Data_ImageSize(), c->offset, c->size, h.bytecodeVersion)) return false;
  }
  if (g_RoomCameraSeam && g_RoomCameraSeam->freeAll) g_RoomCameraSeam->freeAll();
  if (g_RoomParticleSeam && g_RoomParticleSeam->loadAssets) {
    const DataChunk* psem = Data_FindChunk(Data_Tag("PSEM"));
    const DataChunk* psys = Data_FindChunk(Data_Tag("PSYS"));
    if (!g_RoomParticleSeam->loadAssets(Data_Image(), Data_ImageSize(), psem ? psem->offset : 0, psem ? psem->size : 0,
                                        psys ? psys->offset : 0, psys ? psys->size : 0))
      return false;
  }
  if (const DataChunk* c = Data_FindChunk(Data_Tag("ROOM"))) {
    if (!Room_Load(Data_Image(), Data_ImageSize(), c->offset, c->size, h.bytecodeVersion)) return false;
  }
  if (g_RunnerOptions.newFormat && g_RoomCameraSeam && g_RoomCameraSeam->markLoaded && g_RoomCameraSeam->createDefault) {
    g_RoomCameraSeam->markLoaded();  // the rooms' cameras are the data file's own
    g_RoomCameraSeam->createDefault();
  }
  if (const DataChunk* c = Data_FindChunk(Data_Tag("PATH"))) {
    if (!Path_LoadChunk(Data_Image(), Data_ImageSize(), c->offset, c->size)) return false;
  }
  if (const DataChunk* c = Data_FindChunk(Data_Tag("GEN8"))) {
    if (!RoomOrder_Load(Data_Image() + c->offset, c->size)) return false;
  }
  if (g_DataLoadSprites) {
    const DataChunk* sprt = Data_FindChunk(Data_Tag("SPRT"));
    const DataChunk* tpag = Data_FindChunk(Data_Tag("TPAG"));
    if (!g_DataLoadSprites(Data_Image(), Data_ImageSize(), sprt ? sprt->offset : 0, sprt ? sprt->size : 0,
                           tpag ? tpag->offset : 0, tpag ? tpag->size : 0))
      return false;
  }
  Room_SetLastInstanceId(static_cast<int32_t>(h.lastInstanceId));
  Room_SetLastTileId(static_cast<int32_t>(h.lastTileId));
  return true;
}

void QueueAudioStatusEvent() {
  const DsMapPair pairs[2] = {{"event_type", 0.0, "audio_system_status"}, {"status", 0.0, "available"}};
  const int32_t map = DsMap_CreateFromPairList(pairs, 2);
  if (map >= 0) AsyncEvent_Create(map, kSystemStatusSubtype);
}

// Whether the file at path can be opened for reading.
bool Readable(const char* path) { return path && *path && FileExists(path); }

// The game path as the data file to read. A full path (the command line's, made full against
// the working directory) is the user's own choice and is read where it is. A name still
// relative is looked for in the program's folder, then in the save area; in neither may it
// climb out of the folder it is looked for in.
bool ResolveGamePath() {
  const char* given = Run_GamePath();
  if (given[0] == '/') {
    s_ReadFromBundle = true;
    return true;
  }
  char full[kCommandLineMax];
  const char* program = Run_ProgramDirectory();
  if (program && *program && Path_MakeFull(program, given, full, sizeof full) && Path_RestIn(program, full) &&
      Readable(full)) {
    s_ReadFromBundle = true;
    Run_SetGamePath(full);
    return true;
  }
  g_DebugConsole->Output("not in bundle\n");
  const char* save = GetSaveDirectory();
  if (save && *save && Path_MakeFull(save, given, full, sizeof full) && Path_RestIn(save, full) && Readable(full)) {
    s_ReadFromBundle = false;
    Run_SetGamePath(full);
    return true;
  }
  return false;
}

// Makes a relative path full, against the working directory.
void MakeFullPath(const char* path) {
  if (!path || !*path || path[0] == '/') {
    Run_SetGamePath(path);
    return;
  }
  char* full = realpath(path, nullptr);
  Run_SetGamePath(full ? full : path);
  std::free(full);
}

}  // namespace

DataFontSeam g_DataFontSeam{};
DataShaderSeam g_DataShaderSeam{};

void Runner_SetCompiledGame(const CompiledGameInfo* info) { s_Game = info; }
void Runner_SetLoopHooks(const RunnerLoopHooks* hooks) { s_Hooks = hooks; }

bool Runner_FormatBounded(char* out, int32_t size, const char* format, const char* text) {
  if (!out || size <= 0) return false;
  const int n = std::snprintf(out, static_cast<size_t>(size), format, text ? text : "");
  return n >= 0 && n < size;
}

void InitTSLFunctions() {
  // A built-in's index is its place in this order: compiled code calls built-ins by index.
  Log("HighScore..\n");
  Log("Game..\n");
  RegisterGameFunctions();
  Log("Math..\n");
  FunctionMath_Register();
  Log("Graphic..\n");
  RUNNER_SERVICE(registerDrawBuiltins);
  if (g_DataFontSeam.registerBuiltins) g_DataFontSeam.registerBuiltins();
  Log("Action..\n");
  Log("File..\n");
  File_RegisterBuiltins();
  Log("Resource..\n");
  InitResourceFunctions();
  Log("Interaction..\n");
  Function_Interaction();
  Log("3D..\n");
  RUNNER_SERVICE(registerGraphicsBuiltins);  // the matrix, flush and gpu_* built-ins
  Log("Particle..\n");
  ROOM_PARTICLES(registerBuiltins);
  Log("Misc..\n");
  Misc_RegisterBuiltins();
  Intrinsics_Register();
  ExceptionBuiltins_Register();
  Log("Time..\n");
  RUNNER_SERVICE(registerTimeFunctions);
  Log("DS..\n");
  Ds_RegisterBuiltins();
  DsMapSecure_RegisterBuiltins();
  Log("Sound..\n");
  RUNNER_SERVICE(registerSoundBuiltins);
  Log("Physics..\n");
  Log("Gamepad..\n");
  RegisterGamepadFunctions();
  Log("Buffers..\n");
  Buffer_RegisterFunctions();
  BufferFiles_Install();
  if (g_DataShaderSeam.registerVertexBufferBuiltins) g_DataShaderSeam.registerVertexBufferBuiltins();
  Log("Networking..\n");
  if (g_RunnerNetworkSeam && g_RunnerNetworkSeam->registerFunctions) g_RunnerNetworkSeam->registerFunctions();
  Log("Shaders..\n");
  if (g_DataShaderSeam.registerShaderBuiltins) g_DataShaderSeam.registerShaderBuiltins();
  Log("Wuxo..\n");
  SystemServices_RegisterBuiltins();  // the digest built-ins among them
  Win8Uwp_RegisterBuiltins();
  VirtualKey_RegisterBuiltins();
  InputRecorder_RegisterBuiltins();
  RUNNER_SERVICE(registerGuiBuiltins);
  VirtualKey_InstallSaveBlock();
  if (g_RegisterLayerBuiltins) g_RegisterLayerBuiltins();
  Log("Multiplayer..\n");
  Log("Fini\n");
}

bool Runner_PreInit() {
  RUNNER_SERVICE(registerEmbeddedImages);
  Timing_Init();
  Crc32_InitTable();
  RUNNER_SERVICE(clearInput);
  RUNNER_SERVICE(initDrawState);  // the circle table among it
  Runner_InitState();
  Variable_BuiltIn_Init();
  CollisionIndex_InstallInstanceSeam();
  CollisionTree_Reset();
  if (!g_RuntimeErrorSeam) g_RuntimeErrorSeam = &kErrorSeam;
  VM_Init();
  CodeBuffers_Install();
  if (g_ProcessMessages) g_ProcessMessages();
  return true;
}

int32_t RunnerLoadGame() {
  g_DebugConsole->Output("RunnerLoadGame: %s\n", Run_GamePath() ? Run_GamePath() : "");
  const CompiledGameInfo* info = s_Game;
  Data_SetCompiledGame(info);
  const bool embedded = info && info->dataFile;
  if (embedded) {
    s_ReadFromBundle = true;
  } else if (Run_GamePath() && *Run_GamePath()) {
    if (!ResolveGamePath()) {
      g_ReleaseConsole->Output("FAILED to load File %s\n", Run_GamePath());
      char message[kMessageMax];
      Runner_FormatBounded(message, kMessageMax, "Unable to find game!!: %s", Run_GamePath());
      ShowMessageBox(message);
      return 1;
    }
  } else if (g_RunnerOptions.headless) {
    return 1;
  } else {
    char chosen[kCommandLineMax];
    const bool picked = g_RunnerServices && g_RunnerServices->chooseGameFile &&
                        g_RunnerServices->chooseGameFile(chosen, static_cast<int32_t>(sizeof chosen));
    if (!picked) return 1;
    chosen[sizeof chosen - 1] = '\0';
    Run_SetGamePath(chosen);
  }
  const char* path = embedded ? "" : Run_GamePath();
  g_DebugConsole->Output("RunnerLoadGame() - %s\n", path);
  g_DebugConsole->Output("KXG Game launching. Game file: %s\n", path);

  if (!embedded) {
    Directories_SetDataFile(path);  // the bundle and working_directory: the data file's folder
    Variable_BuiltIn_InitWorkingDirectory(path);
    Options_ReadIniBeside(path, Run_ProgramDirectory());
    DebugInfo_ReadBeside(path);
  }

  g_DebugConsole->Output("Reading File %s\n", path);
  bool read;
  if (embedded) {
    read = Data_SetImage(info->dataFile, info->dataFileSize);
  } else {
    read = Data_ReadFile(path);
    if (read) {
      g_DebugConsole->Output("Loaded File %s(%d)\n", path, static_cast<int32_t>(Data_ImageSize()));
    } else {
      g_ReleaseConsole->Output("FAILED to load File %s\n", path);
    }
  }
  if (read && Data_ImageSize() >= 4 &&
      (std::memcmp(Data_Image(), "FORM", 4) == 0 || std::memcmp(Data_Image(), "MROF", 4) == 0)) {
    Log("IFF wad found\n");
  }
  if (!read) {
    char message[kMessageMax];
    Runner_FormatBounded(message, kMessageMax, "Unable to find game!!: %s", path);
    ShowMessageBox(message);
    return 1;
  }
  return RUNNER_CONTINUE;
}

bool PrepareGame() {
  Intrinsics_RebindPrototypes();
  g_ReleaseConsole->Output("Audio_Init()\n");
  RUNNER_SERVICE(initAudio);
  g_ReleaseConsole->Output("Game_Prepare()\n");
  RUNNER_SERVICE(prepareDrawState);
  if (g_RunnerOptions.newFormat) {
    const DataHeader& h = Data_GetHeader();
    GameSpeed_Set(h.hasGameSpeed ? h.gameSpeed : 0.0);
  }
  g_RunValues.lives = -1.0;
  g_RunValues.score = 0.0;
  g_RunValues.drawnFrames = 0;
  g_RunValues.transitionKind = 0;
  g_RunValues.cursorSprite = -1;
  g_ReleaseConsole->Output("Script_Prepare() \n");
  if (!Script_Prepare()) {
    ShowMessageBox("Failed to compile the scripts.");
    return false;
  }
  g_ReleaseConsole->Output("TimeLine_Prepare() \n");
  if (!TimeLine_PrepareAll()) {
    ShowMessageBox("Failed to compile the actions in the time lines.");
    return false;
  }
  if (g_PrepareSequences) g_PrepareSequences();
  g_ReleaseConsole->Output("Object_Prepare() \n");  // done as the objects were read
  g_ReleaseConsole->Output("Room_Prepare() \n");
  g_DebugConsole->Output("Finished PrepareGame() \n");
  return true;
}

void Run_Start() {
  if (!g_RunnerRunning) {
    g_RunnerRunning = true;
    StartGame();
  }
  g_WaitingForDebugger = false;
  const int64_t now = FrameClock_Now();
  g_FrameTiming.frameStart = now;
  g_FrameTiming.lastSecondStart = now;
  g_FrameTiming.framesInSecond = 0;
  if (g_ProcessMessages) g_ProcessMessages();
  g_ReleaseConsole->Output("**********************************.\n");
  g_ReleaseConsole->Output("Entering main loop.\n");
  g_ReleaseConsole->Output("**********************************.\n");
  g_FrameTiming.previousTick = FrameClock_Now();
  if (!Data_GetHeader().quiet && g_RunnerOptions.profileDumpFile)
    Profiler_Init(g_RunnerOptions.profileDumpFile, g_RunnerOptions.profileDumpInterval);
}

int32_t Runner_StartUp() {
  try {
    Thread_SetMainMarker();
    Log("Create Error Form\n");
    RuntimeError_Reset();
    JobWorkers_Init(&g_JobWorkerPool);
    JobWorkers_Start(&g_JobWorkerPool);
    s_JobWorkersStarted = true;
    char banner[256];
    Runner_FormatBanner(banner, sizeof banner);
    Log(banner);

    g_ErrorRaiseMode = ERROR_RAISE_REPORT;
    const int32_t loaded = RunnerLoadGame();
    if (loaded != RUNNER_CONTINUE) return loaded;
    s_StartTime = std::time(nullptr);

    Log("Get Resolution\n");
    g_DataRegisterBuiltins = InitTSLFunctions;
    const bool firstPass = Data_FirstPass();
    if (Data_FatalExitCode()) return 1;
    const DataHeader& h = Data_GetHeader();
    g_GameId = static_cast<int32_t>(h.gameId);
    // The save area is named after the game's project.
    Directories_SetGameName(h.projectName);
    if (g_RunnerOptions.minidump && !g_RunnerOptions.minidumpDir) CrashHandler_SetDirectory(GetSaveDirectory());
    HighScore_Load();

    Log("Create Window\n");
    RUNNER_SERVICE(createWindow, static_cast<int32_t>(h.windowWidth), static_cast<int32_t>(h.windowHeight));
    Log("Init Graphics\n");
    Log("GR_D3D_Init()\n");
    if (g_RunnerServices && g_RunnerServices->initGraphics &&
        !g_RunnerServices->initGraphics(static_cast<int32_t>(h.windowWidth), static_cast<int32_t>(h.windowHeight),
                                        h.windowFlags)) {
      return RUNNER_CONTINUE;
    }
    Log("Background_InitTextures()\n");
    Log("Sprite_InitTextures()\n");
    Log("IO Init\n");
    RUNNER_SERVICE(initInput);
    Log("Process Messages\n");
    if (g_ProcessMessages) g_ProcessMessages();
    Log("Splash!\n");
    if (!g_RunnerOptions.headless && g_RunnerServices && g_RunnerServices->splashAvailable &&
        g_RunnerServices->splashAvailable()) {
      for (int32_t i = 0; i < 5; ++i) {
        RUNNER_SERVICE(startFrame);
        RUNNER_SERVICE(drawSplashFrame, i);
        RUNNER_SERVICE(endFrame, true, g_FrameTiming.swapInterval);
        if (g_ProcessMessages) g_ProcessMessages();
      }
      RUNNER_SERVICE(drawSplashFrame, -1);
    }
    Log("Start Frame\n");
    RUNNER_SERVICE(startFrame);
    Log("Part Create Textures\n");
    Log("Debug Init Remote Interface\n");
    Debug_Install();
    if (g_RunnerOptions.debugServerPort >= 0) {
      const char* where = g_RunnerOptions.debugListen;
      if (where && std::strcmp(where, "127.0.0.1") != 0)
        g_ReleaseConsole->Output("WARNING: the remote debugger listens on %s: whoever reaches it controls the game\n", where);
      Debug_CreateServer(where, g_RunnerOptions.debugServerPort);
    }
    Log("VM Init\n");
    Log("Create Load Form\n");
    Log("Do The Work\n");
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    Crc32_InitTable();

    bool loaded2 = false;
    if (firstPass) {
      Log("LoadGameData()\n");
      if (g_DataFontSeam.init) g_DataFontSeam.init();
      loaded2 = Data_LoadChunks();
      if (Data_FatalExitCode()) return 1;  // a name the compiled code needs resolved to nothing
      loaded2 = loaded2 && LoadKeptChunks();
      if (loaded2 && g_DataFontSeam.findSdfShader) g_DataFontSeam.findSdfShader();
      if (!loaded2) {
        g_ErrorConsole->Output("Failed to load the game\n");
        return 1;  // a script must be able to tell a broken file from a good run
      }
    } else {
      g_NewRoomCode = ROOM_CODE_ABORT;  // the size error ends the game before its first room
      g_ExitCode = 1;
    }
    g_ReleaseConsole->Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    g_ReleaseConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) return RUNNER_CONTINUE;
    if (s_Hooks && s_Hooks->gameLoaded) s_Hooks->gameLoaded(s_Hooks->user);
    g_ReleaseConsole->Output("Run_Start\n");
    Run_Start();
    QueueAudioStatusEvent();
  } catch (const KXTSLException& e) {
    Exception_HandleUnhandled(e);
  }
  return RUNNER_CONTINUE;
}

void Runner_EndLoop() {
  RUNNER_SERVICE(shutdownInput);
  if (g_RunnerOptions.profileDumpFile) Profiler_DumpAtExit();
}

void Runner_Shutdown() {
  Debug_Shutdown();
  if (g_RunnerNetworkSeam && g_RunnerNetworkSeam->freeAll) g_RunnerNetworkSeam->freeAll();
  ROOM_PARTICLES(shutdown);
  HttpRequests_DropAll();
  HighScore_Save();
  Function_Free();
  RoomArray_Free();
  Room_SetCurrent(nullptr);
  RoomList_FreeAll();
  RUNNER_SERVICE(freeWorldResources);
  if (g_RoomCameraSeam && g_RoomCameraSeam->freeAll) g_RoomCameraSeam->freeAll();
  Room_PersistentCarry().clear();
  Collision_FreePairs();
  InstanceIdTable_Clear();
  Instance_FreeCachedLists();
  ObjectLists_Free();
  Object_FreeAll();
  TimeLine_Free();
  Path_FreeAll();
  Script_Free();
  Extension_Clear();
  DLL_Reset();  // the libraries go with the game that loaded them
  Variable_BuiltInRegistry_Free();
  File_CloseAll();
  Ini_CloseWithoutSaving();
  if (g_DataFreeSprites) g_DataFreeSprites();
  RUNNER_SERVICE(shutdownAudio);  // sounds play from the data file's image: stop them before it goes
  if (g_DataFontSeam.freeAll) g_DataFontSeam.freeAll();  // fonts point into the data image
  if (g_DataShaderSeam.freeAll) g_DataShaderSeam.freeAll();
  if (g_DataBackgroundSeam.shutdown) g_DataBackgroundSeam.shutdown();  // so do backgrounds
  Data_Free();
  DebugInfo_Free();
  Code_FreeAll();
  Code_SetCompiledFunctions(nullptr, 0);
  Data_SetCompiledGame(nullptr);
  Profiler_Free();
  RUNNER_SERVICE(resetDrawState);
  RUNNER_SERVICE(shutdownGraphics);
  RUNNER_SERVICE(destroyWindow);
  Buffer_FreeTable();
  DsTables_DestroyAll();
  Variable_Global_Free();
  Intrinsics_Unregister();
  Object_ReleasePrototypes();
  VarName_FreeTables();
  GC_SetGlobalObject(nullptr);
  g_GlobalObject = nullptr;
  GC_CollectAll();
  if (s_JobWorkersStarted) {
    JobWorkers_Shutdown(&g_JobWorkerPool);
    s_JobWorkersStarted = false;
  }
}

void Runner_PrepareRestart() {
  const char* back = Run_ReturnPath();
  if (!back || !*back) return;
  char line[kCommandLineMax];
  if (CommandLine_BuildRestart(back, line, kCommandLineMax)) {
    Run_SetCommandLine(line);
    RuntimeError_Reset();
    g_RestartRequested = true;
  } else {
    // A path that cannot be one quoted token would start something else: no restart.
    g_ErrorConsole->Output("Cannot return to %.200s: the path cannot be passed on a command line\n", back);
  }
  Run_SetReturnPath(nullptr);
}

void Runner_ResetState() {
  Runner_ClearState();
  Directories_Clear();  // the next run names its own data file and save area
  GameSpeed = GameSpeedRecord();
  g_FrameTiming = FrameTiming();
  KXObjectBase_DeleteRecycled();
}

namespace {

bool s_AutoCollect = false;

void MainBegin(const char* commandLine) {
  Run_SetCommandLine(commandLine ? commandLine : "");
  s_SavedMemoryOutput = g_MemoryOutput;
  s_AutoCollect = GC_GetAutoCollect();
  g_MemoryOutput = MemoryToReleaseConsole;
}

void MainEnd() {
  CrashHandler_Uninstall();  // a driver that runs games in its own process gets its handlers back
  Timer_SetSchedulerResolution(0);
  g_ErrorRaiseMode = ERROR_RAISE_TEXT;
  GC_SetHeadless(false);
  GC_SetAutoCollect(s_AutoCollect);
  if (g_RuntimeErrorSeam == &kErrorSeam) g_RuntimeErrorSeam = nullptr;
  g_DataRegisterBuiltins = nullptr;
  g_MemoryOutput = s_SavedMemoryOutput;
  Run_SetCommandLine(nullptr);
}

// One run up to its first tick: RUNNER_CONTINUE while the game runs, else the exit code (the
// run is then already shut down; 0 when pre-initialisation failed).
// Asked for by "-minidump", "-fullminidump" or "-headless"; only the first two write a report,
// into "-minidumpdir" or else the save area once the game's name makes it known.
void InstallCrashHandler() {
  if (!g_RunnerOptions.minidump && !g_RunnerOptions.headless) return;
  CrashHandler_Install(g_RunnerOptions.minidump != 0, g_RunnerOptions.minidump == 2);
  if (g_RunnerOptions.minidump && g_RunnerOptions.minidumpDir) CrashHandler_SetDirectory(g_RunnerOptions.minidumpDir);
}

int32_t RunBegin(const char* programDir) {
  g_RestartRequested = false;
  Run_SetProgramDirectory(programDir ? programDir : "");
  char beside[kCommandLineMax];
  if (Runner_FormatBounded(beside, kCommandLineMax, "%sdata.win", Run_ProgramDirectory()) && FileExists(beside))
    MakeFullPath(beside);
  g_RunnerOptions = RunnerOptions();
  CommandLine_Parse(Run_CommandLine());
  Console_ApplyOptions();
  if (g_RunnerOptions.gamePath) MakeFullPath(g_RunnerOptions.gamePath);
  GC_SetHeadless(g_RunnerOptions.headless);
  InstallCrashHandler();
  if (!Runner_PreInit()) return 0;
  // The options survive pre-initialisation's reset of the run state.
  if (g_RunnerOptions.returnPath) Run_SetReturnPath(g_RunnerOptions.returnPath);
  if (s_Hooks && s_Hooks->runStarted) s_Hooks->runStarted(s_Hooks->user);
  Timer_SetSchedulerResolution(SCHEDULER_RESOLUTION_MIN);

  const int32_t started = Runner_StartUp();
  if (started != RUNNER_CONTINUE) {
    g_RunnerRunning = false;
    Runner_Shutdown();
    Runner_ResetState();
  }
  return started;
}

void RunTick() {
  if (s_Hooks && s_Hooks->beforeTick) s_Hooks->beforeTick(s_Hooks->user);
  Input_TakePointerSnapshot();
  try {
    FrameTick();
  } catch (const KXTSLException& e) {
    Exception_HandleUnhandled(e);
  }
  if (g_ProcessMessages) g_ProcessMessages();
  if (s_Hooks && s_Hooks->stopAfterTick && s_Hooks->stopAfterTick(s_Hooks->user)) {
    g_RunnerRunning = false;  // as a closed window does
    g_QuitFromWindow = true;
  }
}

int32_t RunEnd() {
  if (!g_RunnerRunning) EndGame();
  g_RunnerRunning = false;
  const int32_t exitCode = g_ExitCode;
  Runner_EndLoop();
  Runner_Shutdown();
  Runner_PrepareRestart();
  Runner_ResetState();
  if (s_Hooks && s_Hooks->runEnded) s_Hooks->runEnded(s_Hooks->user);
  return exitCode;
}

bool s_Stepped = false;  // a run driven by Runner_Begin is open

}  // namespace

int32_t Runner_Main(const char* commandLine, const char* programDir) {
  MainBegin(commandLine);
  int32_t exitCode = 0;
  for (;;) {
    const int32_t started = RunBegin(programDir);
    if (started != RUNNER_CONTINUE) {
      exitCode = started;
      break;
    }
    if (!g_RunnerOptions.headless) {
      while (g_RunnerRunning) RunTick();
    }
    exitCode = RunEnd();
    if (!g_RestartRequested) break;
  }
  MainEnd();
  return exitCode;
}

int32_t Runner_Begin(const char* commandLine, const char* programDir) {
  if (s_Stepped) return 1;
  MainBegin(commandLine);
  int32_t started = 0;
  try {
    started = RunBegin(programDir);
  } catch (...) {
    // A driver's end of an unhandled error thrown while the game loaded: the run is shut down
    // as one that did not start, then the driver gets its exception.
    g_RunnerRunning = false;
    Runner_Shutdown();
    Runner_ResetState();
    MainEnd();
    throw;
  }
  if (started != RUNNER_CONTINUE) {
    MainEnd();
    return started;
  }
  s_Stepped = true;
  return RUNNER_CONTINUE;
}

int32_t Runner_Finish() {
  if (!s_Stepped) return 0;
  s_Stepped = false;
  const int32_t exitCode = RunEnd();
  g_RestartRequested = false;  // a stepped run does not restart into another game
  MainEnd();
  return exitCode;
}

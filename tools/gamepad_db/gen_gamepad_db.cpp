// Writes the embedded gamepad mapping database: the installed SDL's own mapping table (which holds
// this system's lines) as a C++ source defining GamepadMapping_EmbeddedText.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: gen_gamepad_db OUTPUT.cpp\n");
    return 2;
  }
  unsetenv("SDL_GAMECONTROLLERCONFIG");  // the build machine's own settings stay out
  unsetenv("SDL_GAMECONTROLLERCONFIG_FILE");
  if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
    fprintf(stderr, "gen_gamepad_db: %s\n", SDL_GetError());
    return 1;
  }
  std::string text = "# Linux\n";
  const int count = SDL_GameControllerNumMappings();
  for (int i = 0; i < count; ++i) {
    char* line = SDL_GameControllerMappingForIndex(i);
    if (!line) continue;
    std::string s = line;
    SDL_free(line);
    if (s.find("platform:") == std::string::npos) {
      if (!s.empty() && s.back() != ',') s += ',';
      s += "platform:Linux,";
    }
    text += s;
    text += '\n';
  }
  SDL_Quit();

  FILE* out = fopen(argv[1], "w");
  if (!out) {
    perror(argv[1]);
    return 1;
  }
  fprintf(out, "// Generated at build time from the installed SDL's mapping table.\n");
  fprintf(out, "#include \"engine/platform/gamepad_mapping.h\"\n\nnamespace {\nconst char kText[] =\n");
  size_t column = 0;
  fputs("\"", out);
  for (unsigned char c : text) {
    if (c == '\n') {
      fputs("\\n\"\n\"", out);
      column = 0;
      continue;
    }
    if (c == '"' || c == '\\') {
      fprintf(out, "\\%c", c);
    } else if (c < 32 || c >= 127 || c == '?') {
      fprintf(out, "\\%03o", c);
    } else {
      fputc(c, out);
    }
    ++column;
  }
  fputs("\";\n}  // namespace\n\n", out);
  fprintf(out, "const char* GamepadMapping_EmbeddedText() { return kText; }\n");
  fprintf(out, "size_t GamepadMapping_EmbeddedLength() { return sizeof kText - 1; }\n");
  return fclose(out) == 0 ? 0 : 1;
}

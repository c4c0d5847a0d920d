// Saved games: the version-852 layout written from the running game and read back into
// records that are checked whole before anything of the game is replaced.
#include "engine/runner/saves/game_save_format.h"

#include "engine/core/array.h"
#include "engine/core/convert.h"
#include "engine/core/error.h"
#include "engine/core/global_variables.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/lib/buffer.h"

namespace {

const GameSaveWorld* s_World = nullptr;
const GameSaveLayers* s_Layers = nullptr;
const GameSaveBlock* s_Cameras = nullptr;
const GameSaveBlock* s_Input = nullptr;

// Smallest encodings, in bytes, that bound a count against what is left of the buffer.
constexpr int64_t kMinRoomSlot = 4;
constexpr int64_t kMinTile = 14 * 4;
constexpr int64_t kMinLayer = 65;
constexpr int64_t kMinLayerBackground = 13 * 4;
constexpr int64_t kMinLayerTilemap = 29;
constexpr int64_t kMinLayerSprite = 10 * 4;
constexpr int64_t kMinLayerTile = 13 * 4;
constexpr int64_t kMinInstance = 46 * 4;
constexpr int64_t kMinVariable = 8;
constexpr int32_t kMaxVariables = 1 << 20;

class Out {
 public:
  explicit Out(IBuffer* b) : b_(b) {}
  void S32(int32_t v) {
    RValue r;
    r.v64 = 0;
    r.v32 = v;
    r.flags = 0;
    r.kind = RVK_INT32;
    Put(buffer_s32, &r);
  }
  void U32(uint32_t v) {
    RValue r;
    r.v64 = static_cast<int64_t>(v);
    r.flags = 0;
    r.kind = RVK_INT64;
    Put(buffer_u32, &r);
  }
  void F32(float v) { Real(buffer_f32, v); }
  void F64(double v) { Real(buffer_f64, v); }
  void Bool(bool v) { S32(v ? 1 : 0); }
  void Text(const std::string& s) {
    if (ok) ok = b_->WriteString(s.c_str()) == BUFFER_OK;
  }
  bool ok = true;

 private:
  void Real(int32_t type, double v) {
    RValue r;
    r.flags = 0;
    RValueFromReal(&r, v);
    Put(type, &r);
  }
  void Put(int32_t type, const RValue* r) {
    if (ok) ok = b_->Write(type, r) == BUFFER_OK;
  }
  IBuffer* b_;
};

// Reads stop at the first failure; later reads answer 0 and the reader stays failed.
class In {
 public:
  explicit In(IBuffer* b) : b_(b) {}
  int32_t S32() {
    RValue r;
    if (!Get(buffer_s32, &r)) return 0;
    return RValueKindOf(&r) == RVK_INT32 ? r.v32 : RValueToInt32(&r);
  }
  uint32_t U32() {
    RValue r;
    if (!Get(buffer_u32, &r)) return 0;
    return static_cast<uint32_t>(RValueToInt64(&r));
  }
  float F32() {
    RValue r;
    return Get(buffer_f32, &r) ? static_cast<float>(r.val) : 0.0f;
  }
  double F64() {
    RValue r;
    return Get(buffer_f64, &r) ? r.val : 0.0;
  }
  bool Bool() { return S32() != 0; }
  void Text(std::string* out) {
    out->clear();
    if (!ok) return;
    RValue r;
    r.flags = 0;
    RValueFromReal(&r, 0.0);
    const bool read = b_->Read(buffer_string, &r) == BUFFER_OK;
    // A text that ran into the end of the buffer had no terminator: the record is cut.
    if (read && RValueKindOf(&r) == RVK_STRING && b_->position <= b_->size) {
      const char* text = r.pRefString ? r.pRefString->text : nullptr;
      if (text) out->assign(text);
    } else {
      ok = false;
    }
    RValueDestroy(&r);
  }
  // A count of records of at least minBytes each that the bytes left can hold.
  int32_t Count(int64_t minBytes, int32_t limit = INT32_MAX) {
    const int32_t n = S32();
    if (ok && (n < 0 || n > limit || n > Left() / minBytes)) ok = false;
    return ok ? n : 0;
  }
  int64_t Left() const {
    const int64_t left = static_cast<int64_t>(b_->size) - b_->position;
    return left > 0 ? left : 0;
  }
  IBuffer* buffer() const { return b_; }
  bool ok = true;

 private:
  bool Get(int32_t type, RValue* r) {
    r->flags = 0;
    RValueFromReal(r, 0.0);
    if (ok && b_->Read(type, r) != BUFFER_OK) ok = false;
    return ok;
  }
  IBuffer* b_;
};

// Nothing else has seen a value a check read, so its arrays go at once.
void Discard(RValue* v) {
  if (RValueKindOf(v) == RVK_ARRAY && v->pArray) {
    RefDynamicArrayOfRValue* a = v->pArray;
    for (int32_t i = 0; i < a->length; ++i) Discard(&a->items[i]);
    delete a;
  } else {
    RValueDestroy(v);
  }
  v->v64 = 0;
  v->flags = 0;
  v->kind = RVK_UNDEFINED;
}

bool ReadValue(IBuffer* buffer, RValue* out) {
  out->v64 = 0;
  out->flags = 0;
  out->kind = RVK_UNDEFINED;
  return RValueDeserialise(out, buffer);
}

// Stand-ins for the cameras and the input state until those subsystems take part.
void EmptyCamerasWrite(IBuffer* b) {
  Out o(b);
  o.S32(0);
}
bool EmptyCamerasCheck(IBuffer* b) {
  In in(b);
  const int32_t count = in.Count(4);
  for (int32_t i = 0; i < count && in.ok; ++i)
    if (in.S32() != 0) return false;  // a camera this program cannot read
  return in.ok;
}
void EmptyInputWrite(IBuffer* b) {
  Out o(b);
  o.S32(GAME_SAVE_VERSION);
  o.S32(0);
}
bool EmptyInputCheck(IBuffer* b) {
  In in(b);
  const int32_t version = in.S32();
  const int32_t devices = in.S32();
  return in.ok && version == GAME_SAVE_VERSION && devices == 0;
}
const GameSaveBlock kEmptyCameras{EmptyCamerasWrite, EmptyCamerasCheck, EmptyCamerasCheck};
const GameSaveBlock kEmptyInput{EmptyInputWrite, EmptyInputCheck, EmptyInputCheck};

const GameSaveBlock& Cameras() { return s_Cameras ? *s_Cameras : kEmptyCameras; }
const GameSaveBlock& Input() { return s_Input ? *s_Input : kEmptyInput; }

void WriteRoomFields(Out& o, const SavedRoom& r) {
  o.Text(r.caption);
  o.S32(r.width);
  o.S32(r.height);
  o.S32(r.speed);
  o.Bool(r.persistent);
  o.U32(r.colour);
  o.Bool(r.showColour);
  o.Text(r.auxText);
  for (const SavedBackground& b : r.backgrounds) {
    o.Bool(b.visible);
    o.Bool(b.foreground);
    o.S32(b.index);
    o.F32(b.x);
    o.F32(b.y);
    o.Bool(b.tileX);
    o.Bool(b.tileY);
    o.F32(b.speedX);
    o.F32(b.speedY);
    o.F32(b.xscale);
    o.F32(b.yscale);
    o.S32(b.blend);
    o.F32(b.alpha);
  }
  o.Bool(r.viewsEnabled);
  for (const SavedView& v : r.views) {
    o.Bool(v.visible);
    for (int32_t i : {v.x, v.y, v.width, v.height, v.portX, v.portY, v.portWidth, v.portHeight}) o.S32(i);
    o.F32(v.angle);
    for (int32_t i : {v.borderX, v.borderY, v.speedX, v.speedY, v.follow, v.surface, v.cameraId}) o.S32(i);
  }
  o.S32(static_cast<int32_t>(r.tiles.size()));
  for (const SavedTile& t : r.tiles) {
    o.F32(t.x);
    o.F32(t.y);
    for (int32_t i : {t.background, t.left, t.top, t.width, t.height}) o.S32(i);
    o.F32(t.depth);
    o.S32(t.id);
    o.F32(t.xscale);
    o.F32(t.yscale);
    o.S32(t.blend);
    o.F32(t.alpha);
    o.Bool(t.visible);
  }
}

bool ReadRoomFields(In& in, SavedRoom* r) {
  in.Text(&r->caption);
  r->width = in.S32();
  r->height = in.S32();
  r->speed = in.S32();
  r->persistent = in.Bool();
  r->colour = in.U32();
  r->showColour = in.Bool();
  in.Text(&r->auxText);
  for (SavedBackground& b : r->backgrounds) {
    b.visible = in.Bool();
    b.foreground = in.Bool();
    b.index = in.S32();
    b.x = in.F32();
    b.y = in.F32();
    b.tileX = in.Bool();
    b.tileY = in.Bool();
    b.speedX = in.F32();
    b.speedY = in.F32();
    b.xscale = in.F32();
    b.yscale = in.F32();
    b.blend = in.S32();
    b.alpha = in.F32();
  }
  r->viewsEnabled = in.Bool();
  for (SavedView& v : r->views) {
    v.visible = in.Bool();
    for (int32_t* i : {&v.x, &v.y, &v.width, &v.height, &v.portX, &v.portY, &v.portWidth, &v.portHeight})
      *i = in.S32();
    v.angle = in.F32();
    for (int32_t* i : {&v.borderX, &v.borderY, &v.speedX, &v.speedY, &v.follow, &v.surface, &v.cameraId})
      *i = in.S32();
  }
  const int32_t tiles = in.Count(kMinTile);
  r->tiles.resize(static_cast<size_t>(tiles));
  for (SavedTile& t : r->tiles) {
    t.x = in.F32();
    t.y = in.F32();
    for (int32_t* i : {&t.background, &t.left, &t.top, &t.width, &t.height}) *i = in.S32();
    t.depth = in.F32();
    t.id = in.S32();
    t.xscale = in.F32();
    t.yscale = in.F32();
    t.blend = in.S32();
    t.alpha = in.F32();
    t.visible = in.Bool();
    if (!in.ok) break;
  }
  return in.ok;
}

// Reads one instance record through the checked reader and keeps where it began.
bool ReadInstanceRef(IBuffer* buffer, SavedInstanceRef* ref) {
  ref->offset = buffer->position;
  SavedInstanceState s;
  if (!SavedInstance_Read(buffer, &s)) return false;
  if (s_World && s_World->variableFits)
    for (const auto& v : s.variables)
      if (!s_World->variableFits(v.first)) return false;  // the instance's own reader would stop there
  ref->id = s.id;
  ref->flags = s.flags;
  ref->objectIndex = s.objectIndex;
  return true;
}

bool ReadInstanceList(In& in, std::vector<SavedInstanceRef>* list) {
  const int32_t n = in.Count(kMinInstance);
  if (!in.ok) return false;
  list->resize(static_cast<size_t>(n));
  for (SavedInstanceRef& ref : *list)
    if (!ReadInstanceRef(in.buffer(), &ref)) return false;
  return true;
}

bool ReadRoom(IBuffer* buffer, SavedRoom* room) {
  In in(buffer);
  if (!ReadRoomFields(in, room)) return false;
  const int32_t layers = in.Count(kMinLayer);
  if (!in.ok) return false;
  room->layers.resize(static_cast<size_t>(layers));
  for (SavedLayer& layer : room->layers)
    if (!RoomState_ReadLayer(buffer, &layer)) return false;
  return ReadInstanceList(in, &room->active) && ReadInstanceList(in, &room->inactive);
}

// The globals block, checked without touching a global: the slot count must be this
// program's, every value must read, and the flag count must fit what is left.
bool CheckGlobals(IBuffer* buffer) {
  In in(buffer);
  const int32_t count = in.S32();
  if (!in.ok) return false;
  if (count != Variable_Global_SaveSlotCount()) {
    Error_Raise("Save game format has changed");
    return false;
  }
  if (!g_GlobalObject) return false;
  for (int32_t i = 0; i < count; ++i) {
    RValue v;
    if (!ReadValue(buffer, &v)) return false;
    Discard(&v);
  }
  const int32_t flags = in.Count(4);
  for (int32_t i = 0; i < flags && in.ok; ++i) in.S32();
  return in.ok;
}

}  // namespace

SavedInstanceState::~SavedInstanceState() {
  for (auto& v : variables) Discard(&v.second);
}

void GameSave_SetWorld(const GameSaveWorld* world) { s_World = world; }
const GameSaveWorld* GameSave_World() { return s_World; }
void GameSave_SetLayers(const GameSaveLayers* layers) { s_Layers = layers; }
void GameSave_SetCameraBlock(const GameSaveBlock* block) { s_Cameras = block; }
void GameSave_SetInputBlock(const GameSaveBlock* block) { s_Input = block; }

bool GameState_Write(IBuffer* buffer, const SavedGlobalState& s) {
  Out o(buffer);
  o.S32(GAME_SAVE_VERSION);
  o.S32(s.gameId);
  o.S32(s.room);
  o.S32(s.newRoomCode);
  o.S32(s.transitionKind);
  o.S32(s.score);
  o.Bool(s.showScore);
  o.Bool(s.showScoreSet);
  o.Text(s.captionScore);
  o.S32(s.lives);
  o.Bool(s.showLives);
  o.Text(s.captionLives);
  o.F64(s.health);
  o.Bool(s.showHealth);
  o.Text(s.captionHealth);
  o.S32(s.cursorSprite);
  o.S32(s.stepCounter);
  o.Bool(s.drawEvents);
  return o.ok;
}

bool GameState_Read(IBuffer* buffer, SavedGlobalState* s) {
  In in(buffer);
  s->version = in.S32();
  if (!in.ok || s->version != GAME_SAVE_VERSION) return false;  // nothing more is read
  s->gameId = in.S32();
  s->room = in.S32();
  s->newRoomCode = in.S32();
  s->transitionKind = in.S32();
  s->score = in.S32();
  s->showScore = in.Bool();
  s->showScoreSet = in.Bool();
  in.Text(&s->captionScore);
  s->lives = in.S32();
  s->showLives = in.Bool();
  in.Text(&s->captionLives);
  s->health = in.F64();
  s->showHealth = in.Bool();
  in.Text(&s->captionHealth);
  s->cursorSprite = in.S32();
  s->stepCounter = in.S32();
  s->drawEvents = in.Bool();
  return in.ok;
}

bool RoomState_WriteLayer(IBuffer* buffer, const SavedLayer& l) {
  Out o(buffer);
  o.S32(l.id);
  o.Text(l.name);
  o.S32(l.depth);
  for (float f : {l.xOffset, l.yOffset, l.hspeed, l.vspeed}) o.F32(f);
  o.Bool(l.visible);
  o.Bool(l.dynamic);
  for (int32_t i : {l.beginScript, l.endScript, l.effect, l.shader}) o.S32(i);
  o.S32(static_cast<int32_t>(l.backgrounds.size()));
  for (const SavedLayerBackground& b : l.backgrounds) {
    o.Bool(b.visible);
    o.Bool(b.foreground);
    o.S32(b.sprite);
    o.Bool(b.tileX);
    o.Bool(b.tileY);
    o.F32(b.xscale);
    o.F32(b.yscale);
    o.Bool(b.stretch);
    o.S32(b.blend);
    o.F32(b.alpha);
    o.F32(b.imageIndex);
    o.F32(b.imageSpeed);
    o.S32(b.speedType);
  }
  o.S32(static_cast<int32_t>(l.tilemaps.size()));
  for (const SavedLayerTilemap& t : l.tilemaps) {
    o.S32(t.tileSet);
    o.Text(t.name);
    o.F32(t.x);
    o.F32(t.y);
    o.S32(t.width);
    o.S32(t.height);
    o.F32(t.frame);
    // The cell count is the record's own: a short cell list would leave the record unreadable.
    const int64_t cells = static_cast<int64_t>(t.width > 0 ? t.width : 0) * (t.height > 0 ? t.height : 0);
    for (int64_t i = 0; i < cells && o.ok; ++i)
      o.U32(i < static_cast<int64_t>(t.cells.size()) ? t.cells[static_cast<size_t>(i)] : 0);
    o.U32(t.mask);
  }
  o.S32(static_cast<int32_t>(l.sprites.size()));
  for (const SavedLayerSprite& s : l.sprites) {
    o.S32(s.sprite);
    o.F32(s.imageSpeed);
    o.S32(s.speedType);
    o.F32(s.xscale);
    o.F32(s.yscale);
    o.F32(s.angle);
    o.U32(s.blend);
    o.F32(s.alpha);
    o.F32(s.x);
    o.F32(s.y);
  }
  o.S32(static_cast<int32_t>(l.tiles.size()));
  for (const SavedLayerTile& t : l.tiles) {
    o.Bool(t.visible);
    o.S32(t.sprite);
    o.F32(t.x);
    o.F32(t.y);
    o.S32(t.left);
    o.S32(t.top);
    o.F32(t.xscale);
    o.F32(t.yscale);
    o.F32(t.spare);
    o.U32(t.blend);
    o.F32(t.alpha);
    o.S32(t.width);
    o.S32(t.height);
  }
  return o.ok;
}

bool RoomState_ReadLayer(IBuffer* buffer, SavedLayer* l) {
  In in(buffer);
  l->id = in.S32();
  in.Text(&l->name);
  l->depth = in.S32();
  for (float* f : {&l->xOffset, &l->yOffset, &l->hspeed, &l->vspeed}) *f = in.F32();
  l->visible = in.Bool();
  l->dynamic = in.Bool();
  for (int32_t* i : {&l->beginScript, &l->endScript, &l->effect, &l->shader}) *i = in.S32();

  l->backgrounds.resize(static_cast<size_t>(in.Count(kMinLayerBackground)));
  for (SavedLayerBackground& b : l->backgrounds) {
    b.visible = in.Bool();
    b.foreground = in.Bool();
    b.sprite = in.S32();
    b.tileX = in.Bool();
    b.tileY = in.Bool();
    b.xscale = in.F32();
    b.yscale = in.F32();
    b.stretch = in.Bool();
    b.blend = in.S32();
    b.alpha = in.F32();
    b.imageIndex = in.F32();
    b.imageSpeed = in.F32();
    b.speedType = in.S32();
    if (!in.ok) return false;
  }
  l->tilemaps.resize(static_cast<size_t>(in.Count(kMinLayerTilemap)));
  for (SavedLayerTilemap& t : l->tilemaps) {
    t.tileSet = in.S32();
    in.Text(&t.name);
    t.x = in.F32();
    t.y = in.F32();
    t.width = in.S32();
    t.height = in.S32();
    t.frame = in.F32();
    if (!in.ok || t.width < 0 || t.height < 0) return false;
    const int64_t cells = static_cast<int64_t>(t.width) * t.height;
    if (cells > in.Left() / 4) return false;  // before the cells are made
    t.cells.resize(static_cast<size_t>(cells));
    for (uint32_t& c : t.cells) c = in.U32();
    t.mask = in.U32();
    if (!in.ok) return false;
  }
  l->sprites.resize(static_cast<size_t>(in.Count(kMinLayerSprite)));
  for (SavedLayerSprite& s : l->sprites) {
    s.sprite = in.S32();
    s.imageSpeed = in.F32();
    s.speedType = in.S32();
    s.xscale = in.F32();
    s.yscale = in.F32();
    s.angle = in.F32();
    s.blend = in.U32();
    s.alpha = in.F32();
    s.x = in.F32();
    s.y = in.F32();
    if (!in.ok) return false;
  }
  l->tiles.resize(static_cast<size_t>(in.Count(kMinLayerTile)));
  for (SavedLayerTile& t : l->tiles) {
    t.visible = in.Bool();
    t.sprite = in.S32();
    t.x = in.F32();
    t.y = in.F32();
    t.left = in.S32();
    t.top = in.S32();
    t.xscale = in.F32();
    t.yscale = in.F32();
    t.spare = in.F32();
    t.blend = in.U32();
    t.alpha = in.F32();
    t.width = in.S32();
    t.height = in.S32();
    if (!in.ok) return false;
  }
  return in.ok;
}

bool SavedInstance_Write(IBuffer* buffer, const SavedInstanceState& s) {
  Out o(buffer);
  o.S32(s.id);
  o.U32(s.flags);
  o.S32(s.objectIndex);
  o.S32(s.spriteIndex);
  for (float f : {s.imageIndex, s.imageSpeed, s.xscale, s.yscale, s.angle, s.alpha}) o.F32(f);
  o.U32(s.blend);
  o.S32(s.maskIndex);
  o.F32(s.depth);
  for (float f : {s.x, s.y, s.xstart, s.ystart, s.xprevious, s.yprevious, s.direction, s.speed, s.friction,
                  s.gravityDirection, s.gravity, s.hspeed, s.vspeed})
    o.F32(f);
  for (float f : {s.bboxLeft, s.bboxRight, s.bboxTop, s.bboxBottom}) o.F32(f);
  o.Bool(s.persistent);
  for (int32_t a : s.alarms) o.S32(a);
  o.Bool(s.hasRecord);
  if (s.hasRecord) {
    o.S32(s.pathIndex);
    for (float f : {s.pathPosition, s.pathPositionPrevious, s.pathSpeed, s.pathScale, s.pathOrientation}) o.F32(f);
    o.S32(s.pathEndAction);
    o.F32(s.pathXStart);
    o.F32(s.pathYStart);
    o.S32(s.timelineIndex);
    for (float f : {s.timelinePrevPosition, s.timelinePosition, s.timelineSpeed}) o.F32(f);
  }
  o.S32(s.layerId);
  o.S32(static_cast<int32_t>(s.variables.size()));
  for (const auto& v : s.variables) {
    o.S32(v.first);
    if (o.ok) o.ok = RValueSerialise(&v.second, buffer);
  }
  return o.ok;
}

bool SavedInstance_Read(IBuffer* buffer, SavedInstanceState* s) {
  In in(buffer);
  s->id = in.S32();
  s->flags = in.U32();
  s->objectIndex = in.S32();
  s->spriteIndex = in.S32();
  for (float* f : {&s->imageIndex, &s->imageSpeed, &s->xscale, &s->yscale, &s->angle, &s->alpha}) *f = in.F32();
  s->blend = in.U32();
  s->maskIndex = in.S32();
  s->depth = in.F32();
  for (float* f : {&s->x, &s->y, &s->xstart, &s->ystart, &s->xprevious, &s->yprevious, &s->direction, &s->speed,
                   &s->friction, &s->gravityDirection, &s->gravity, &s->hspeed, &s->vspeed})
    *f = in.F32();
  for (float* f : {&s->bboxLeft, &s->bboxRight, &s->bboxTop, &s->bboxBottom}) *f = in.F32();
  s->persistent = in.Bool();
  for (int32_t& a : s->alarms) a = in.S32();
  const int32_t hasRecord = in.S32();
  if (!in.ok || (hasRecord != 0 && hasRecord != 1)) return false;
  s->hasRecord = hasRecord == 1;
  if (s->hasRecord) {
    s->pathIndex = in.S32();
    for (float* f : {&s->pathPosition, &s->pathPositionPrevious, &s->pathSpeed, &s->pathScale, &s->pathOrientation})
      *f = in.F32();
    s->pathEndAction = in.S32();
    s->pathXStart = in.F32();
    s->pathYStart = in.F32();
    s->timelineIndex = in.S32();
    for (float* f : {&s->timelinePrevPosition, &s->timelinePosition, &s->timelineSpeed}) *f = in.F32();
  }
  s->layerId = in.S32();
  const int32_t count = in.Count(kMinVariable, kMaxVariables);
  if (!in.ok) return false;
  s->variables.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = in.S32();
    if (!in.ok || id < 0) return false;
    RValue v;
    if (!ReadValue(buffer, &v)) return false;
    s->variables.emplace_back(id, v);
  }
  return true;
}

bool GameSave_Write(IBuffer* buffer) {
  SavedGlobalState state;
  if (s_World && s_World->getState) s_World->getState(&state);
  if (!GameState_Write(buffer, state)) return false;
  if (!Variable_SaveGlobals(buffer)) return false;
  Cameras().write(buffer);

  Out o(buffer);
  const int32_t slots = s_World && s_World->roomSlotCount ? s_World->roomSlotCount() : 0;
  o.S32(slots);
  o.S32(s_World && s_World->lastInstanceId ? s_World->lastInstanceId() : 0);
  o.S32(s_World && s_World->lastTileId ? s_World->lastTileId() : 0);
  for (int32_t slot = 0; slot < slots && o.ok; ++slot) {
    SavedRoom room;
    bool physics = false;
    const bool live = s_World->getRoom && s_World->getRoom(slot, &room, &physics);
    o.Bool(live);
    if (!live) continue;
    if (physics) Error_Raise("ERROR: game_save unavailable for rooms using physics");
    if (s_Layers && s_Layers->collect) s_Layers->collect(slot, &room.layers);
    WriteRoomFields(o, room);
    o.S32(static_cast<int32_t>(room.layers.size()));
    for (const SavedLayer& layer : room.layers)
      if (o.ok) o.ok = RoomState_WriteLayer(buffer, layer);
    for (bool inactive : {false, true}) {
      o.S32(s_World->instanceCount ? s_World->instanceCount(slot, inactive) : 0);
      if (o.ok && s_World->writeInstances) o.ok = s_World->writeInstances(slot, inactive, buffer);
    }
  }
  if (!o.ok) return false;
  Input().write(buffer);
  return true;
}

bool GameSave_Read(IBuffer* buffer, SavedGame* game) {
  if (!GameState_Read(buffer, &game->state)) return false;
  game->globalsOffset = buffer->position;
  if (!CheckGlobals(buffer)) return false;
  game->camerasOffset = buffer->position;
  if (!Cameras().check(buffer)) return false;

  In in(buffer);
  const int32_t slots = in.Count(kMinRoomSlot);
  game->lastInstanceId = in.S32();
  game->lastTileId = in.S32();
  if (!in.ok) return false;
  game->rooms.resize(static_cast<size_t>(slots));
  for (auto& room : game->rooms) {
    const bool present = in.Bool();
    if (!in.ok) return false;
    if (!present) continue;
    room = std::make_unique<SavedRoom>();
    if (!ReadRoom(buffer, room.get())) return false;
  }
  game->inputOffset = buffer->position;
  if (!Input().check(buffer)) return false;
  game->end = buffer->position;
  return !s_World || !s_World->roomsFit || s_World->roomsFit(*game);
}

bool GameSave_Apply(IBuffer* buffer, const SavedGame& game) {
  const int32_t slots = static_cast<int32_t>(game.rooms.size());
  // Rooms need the room layer; a save that holds none can still be applied without it.
  for (const auto& room : game.rooms)
    if (room && (!s_World || !s_World->makeRoom || !s_World->readInstance)) return false;

  if (s_World && s_World->setState) s_World->setState(game.state);
  buffer->position = game.globalsOffset;
  bool ok = Variable_LoadGlobals(buffer);
  buffer->position = game.camerasOffset;
  ok = Cameras().read(buffer) && ok;

  if (s_World && s_World->beginLoad) s_World->beginLoad(slots, game.lastInstanceId, game.lastTileId);
  for (int32_t slot = 0; slot < slots; ++slot) {
    const SavedRoom* room = game.rooms[static_cast<size_t>(slot)].get();
    if (!room) continue;
    const bool current = slot == game.state.room;
    s_World->makeRoom(slot, *room, current);
    for (const SavedLayer& layer : room->layers)
      if (s_Layers && s_Layers->restore) s_Layers->restore(slot, layer);
    for (bool inactive : {false, true}) {
      for (const SavedInstanceRef& ref : inactive ? room->inactive : room->active) {
        buffer->position = ref.offset;
        ok = s_World->readInstance(slot, buffer, inactive, current) && ok;
      }
    }
  }
  if (s_World && s_World->endLoad) s_World->endLoad(game.state.room);

  buffer->position = game.inputOffset;
  ok = Input().read(buffer) && ok;
  buffer->position = game.end;
  return ok;
}

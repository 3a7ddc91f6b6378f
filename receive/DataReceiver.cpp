#include "receive/DataReceiver.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "framework/core/HVFlog.h"
#include "framework/core/HVFparm.h"
#include "framework/platform/Md5.h"
#include "framework/platform/Sockets.h"
#include "framework/platform/Thread.h"
#include "queues/SourceQ.h"
#include "storage/DiskArray.h"

namespace {

std::atomic<int> g_headerTimeoutMs{DataReceiver::kHeaderTimeoutMs};
std::atomic<int> g_dataTimeoutMs{DataReceiver::kDataTimeoutMs};
std::atomic<int> g_active{0};
std::atomic<uint64_t> g_ended{0};
std::mutex g_hookMutex;  // guards g_endHook
DataReceiver::EndHook g_endHook;
std::mutex g_settingsMutex;  // one connection reads the settings at a time

int NetworkChannel() {
  static const int channel = theLog().AddChannel("Network");
  return channel;
}

using dataport::ReadParameters;

// Copies at most `limit` characters of the n parameter bytes and a terminating NUL.
void CopyText(char* field, size_t fieldSize, const uint8_t* text, int n, size_t limit) {
  size_t len = std::min({static_cast<size_t>(n), limit, fieldSize - 1});
  std::memcpy(field, text, len);
  field[len] = 0;
}

// Bytes of one plane line of `width` pixels at the header's drop-level count.
int64_t PlaneLineBytes(const JobHeader& h) {
  const int64_t pixelsPerByte = h.dropLevelCount > 3 ? 2 : 4;
  return h.width > 0 ? (static_cast<int64_t>(h.width) + pixelsPerByte - 1) / pixelsPerByte : 0;
}

// The data-port key and whether any answer is accepted, from the settings.
void ReadAuthSettings(uint8_t* key, bool& keyValid, bool& acceptAny) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  HVFparm* keyParm = HVFparm::ByName(dataport::kKeySetting);
  const char* hex = keyParm->IsDummy() ? dataport::kDefaultKeyHex : keyParm->IsText() ? keyParm->text() : "";
  keyValid = dataport::ParseKey(hex, key);
  HVFparm* anyParm = HVFparm::ByName(DataReceiver::kAcceptAnySetting);
  acceptAny = !anyParm->IsDummy() && anyParm->Value() != 0;
}

}  // namespace

DataReceiver::DataReceiver(SourceQ& queue, DiskArray& array, const PrintModeTable& modes)
    : queue_(queue), array_(array), modes_(modes) {}

DataReceiver::DataReceiver(const DataReceiver& other)
    : HVFsocket(other), queue_(other.queue_), array_(other.array_), modes_(other.modes_), spare_(other.spare_) {}

DataReceiver::~DataReceiver() = default;

HVFsocket* DataReceiver::Clone() const { return new DataReceiver(*this); }

void DataReceiver::SetTimeouts(int headerMs, int dataMs) {
  g_headerTimeoutMs.store(headerMs);
  g_dataTimeoutMs.store(dataMs);
}

void DataReceiver::SetEndHook(EndHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_endHook = std::move(hook);
}

int DataReceiver::ActiveCount() { return g_active.load(std::memory_order_acquire); }
uint64_t DataReceiver::EndedCount() { return g_ended.load(std::memory_order_acquire); }

std::array<uint8_t, DataReceiver::kAnswerSize> DataReceiver::ExpectedAnswer(const uint8_t* challenge,
                                                                            const uint8_t* key) {
  uint8_t input[kChallengeSize + kKeySize];
  std::memcpy(input, challenge, kChallengeSize);
  std::memcpy(input + kChallengeSize, key, kKeySize);
  return platform::Md5(input, sizeof input);
}

SourceQ& DataReceiver::Queue() const { return queue_; }
DiskArray& DataReceiver::Array() const { return array_; }

// ---------------------------------------------------------------------------------------
// Conversation

void DataReceiver::Run() {
  g_active.fetch_add(1, std::memory_order_acq_rel);
  channel_ = NetworkChannel();
  job_ = std::make_unique<ReceivedJob>(Array(), &modes_);
  job_->Init(nullptr, false);
  planes_.reset(new uint8_t[static_cast<size_t>(kPlanes) * kPlaneBufferSize]());
  planeLineLength_ = -1;
  authenticated_ = listed_ = reported_ = false;
  SetReceiveBuffer(kReadAhead);
  SetReceiveTimeout(g_headerTimeoutMs.load());

  if (!platform::RandomBytes(challenge_, sizeof challenge_)) {
    Fail("<Command error!>", "DataReceiver: no random source for the challenge");
  } else if (Send(challenge_, kChallengeSize) != kChallengeSize) {
    Fail("<Job aborted by RIP!>", "DataReceiver connection closed by RIP");
  } else {
    Conversation();
  }

  StopWriter();
  planes_.reset();
  if (!reported_) Report(false);
  job_.reset();  // a job handed to the receiving list is no longer held here
  theLog().Write(channel_, "DataReceiver ended");
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    if (g_endHook) g_endHook(outcome_);
  }
  g_ended.fetch_add(1, std::memory_order_acq_rel);
  g_active.fetch_sub(1, std::memory_order_acq_rel);
}

DataReceiver::End DataReceiver::Conversation() {
  uint8_t key[kKeySize];
  bool keyValid = false, acceptAny = false;
  ReadAuthSettings(key, keyValid, acceptAny);
  if (!keyValid && !acceptAny)
    theLog().Write(channel_, "DataReceiver: %s is not 44 hexadecimal digits", dataport::kKeySetting);
  const std::array<uint8_t, kAnswerSize> expected = ExpectedAnswer(challenge_, key);

  for (;;) {
    uint8_t head[4];
    int r = Receive(head, 4, true);
    if (r < 0) return Fail("<Job aborted by RIP!>", "DataReceiver connection closed by RIP");
    if (r == 0) return Fail("<RIP connection timeout!>", "DataReceiver read timeout");
    if (head[0] != dataport::kPacketMark) return Fail("<Command error!>", "DataReceiver command error");
    const char letter = static_cast<char>(head[1]);
    const int n = head[2];
    // Commands read fixed offsets whatever their count: what the last one filled is
    // cleared (the rest is still zero), which is all a line's many packets need.
    std::memset(params_, 0, static_cast<size_t>(paramsUsed_));
    paramsUsed_ = n > 1 ? n : 1;
    params_[0] = head[3];
    if (n > 1) {
      r = Receive(params_ + 1, n - 1, true);
      if (r < 1)
        return Fail("<Parameter error!>", "DataReceiver read error (%d), command %c%c%c", r, head[0], head[1],
                    head[2]);
    }
    if (letter == 'A') {
      if (n != kAnswerSize) return Fail("<Parameter error!>", "DataReceiver authentication data len error");
      if (!acceptAny && (!keyValid || std::memcmp(params_, expected.data(), kAnswerSize) != 0))
        return Fail("<Authentication error!>", "DataReceiver authentication error");
      authenticated_ = true;
      continue;
    }
    if (!authenticated_ && !acceptAny)
      return Fail("<Authentication error!>", "DataReceiver command %c before the challenge answer",
                  std::isprint(static_cast<unsigned char>(letter)) ? letter : '?');
    if (Command(letter, n) == End::kStop) return End::kStop;
  }
}

DataReceiver::End DataReceiver::Command(char letter, int n) {
  JobHeader& h = job_->header;
  const uint8_t* P = params_;
  switch (letter) {
    case 'C': CopyText(h.profile, sizeof h.profile, P, n, 255); break;
    case 'J': CopyText(h.name, sizeof h.name, P, n, 120); break;
    case 'U': CopyText(h.userText, sizeof h.userText, P, n, 39); break;
    case 'D': return OnXD(n);
    case 'E': return OnXE();
    case 'G': return OnXG(n);
    case 'I': return OnXI();
    case 'L': return OnXL();
    case 'N': h.copies = ReadParameters<dataport::XNParameters>(P).copies; break;
    case 'O': {
      const auto o = ReadParameters<dataport::XOParameters>(P);
      h.placeX = o.x;
      h.placeY = o.y;
      break;
    }
    case 'P': {
      const auto p = ReadParameters<dataport::XPParameters>(P);
      h.modeA = p.parameterA;
      if (n > 1) h.direction = p.direction;
      if (n > 3) h.modeB = p.parameterB;
      break;
    }
    case 'R': {
      const auto r = ReadParameters<dataport::XRParameters>(P);
      h.resolutionX = r.horizontalDpi;
      h.resolutionY = r.verticalDpi;
      break;
    }
    case 'S': {
      // The stored lines follow the size of the first XL (the writer thread reads it).
      if (listed_) {
        theLog().Write(channel_, "XS after the first line ignored");
        break;
      }
      const auto s = ReadParameters<dataport::XSParameters>(P);
      h.width = s.width;
      h.height = s.height;
      break;
    }
    case 'T': {
      const auto t = ReadParameters<dataport::XTParameters>(P);
      h.repeatWidth = t.repeatWidthMm;
      h.repeatHeight = t.repeatHeightMm;
      h.extra[0] = t.extra0;
      h.extra[1] = t.extra1;
      break;
    }
    default: break;  // B, F, H, K, M, Q and letters outside A..U: parameters consumed, ignored
  }
  return End::kContinue;
}

DataReceiver::End DataReceiver::OnXD(int) {
  const auto d = ReadParameters<dataport::XDParameters>(params_);
  const int plane = d.plane;
  const int compression = d.compression;
  const int count = static_cast<int>(dataport::PlaneByteCount(d));
  if (compression != 0) return Fail("<Invalid data compression!>", "XD: invalid parameters");
  // The plane buffers hold planes 0..7 of at most kMaxPlaneBytes each.
  if (plane >= kPlanes || count > kMaxPlaneBytes)
    return Fail("<Parameter error!>", "XD: plane %d with %d bytes exceeds the plane buffers", plane, count);
  if (planeLineLength_ < 0)
    planeLineLength_ = static_cast<int>(std::min<int64_t>(PlaneLineBytes(job_->header), kMaxPlaneBytes));
  // From the second line on, a whole plane normally stays where the read-ahead put it,
  // in the writer's receive buffers; the byte before it (the last parameter byte, already
  // taken) becomes its presence byte.
  if (writer_.Running() && count > 0 && count >= static_cast<int>(writer_.PlaneLineBytes())) {
    const uint8_t* at = nullptr;
    const int r = ReceiveInPlace(count, at);
    if (r == -1) return Fail("<Job aborted by RIP!>", "DataPort read line error");
    if (r == 0) return Fail("<RIP connection timeout!>", "Dataport read line timeout");
    if (r > 0) {
      const_cast<uint8_t*>(at)[-1] = 1;
      writer_.SetPlane(plane, at - 1);
      return End::kContinue;
    }
  }
  // Otherwise planes are received into the writer's ring (the first line's into the plane
  // buffers); bytes beyond the stored plane line go to the plane buffers, which nothing
  // reads then.
  uint8_t* buffer = writer_.Plane(plane);
  int room = kMaxPlaneBytes, lineLength = planeLineLength_;
  if (buffer) {
    room = lineLength = static_cast<int>(writer_.PlaneLineBytes());
  } else {
    buffer = planes_.get() + static_cast<size_t>(plane) * kPlaneBufferSize;
  }
  buffer[0] = 1;
  for (int done = 0; done < count;) {
    const int take = done < room ? std::min(count, room) - done : count - done;
    uint8_t* to = done < room ? buffer + 1 + done : planes_.get() + 1;
    int r = Receive(to, take, true);
    if (r < 0) return Fail("<Job aborted by RIP!>", "DataPort read line error");
    if (r == 0) return Fail("<RIP connection timeout!>", "Dataport read line timeout");
    done += take;
  }
  if (count < lineLength) std::memset(buffer + 1 + count, 0, static_cast<size_t>(lineLength - count));
  return End::kContinue;
}

DataReceiver::End DataReceiver::OnXG(int n) {
  JobHeader& h = job_->header;
  const int d = params_[0];
  if (listed_) {
    // The plane layout of the stored lines is fixed at the first XL.
    theLog().Write(channel_, "XG after the first line ignored");
    return End::kContinue;
  }
  h.dropLevelCount = static_cast<uint8_t>(d);
  if (n != d + 1) {
    theLog().Write(channel_, "XG: dpd=%d", d);
    return End::kContinue;
  }
  theLog().Write(channel_, "XG: dpd=%d levels=%d,%d,%d", d, params_[1], params_[2], params_[3]);
  for (int i = 1; i <= d; ++i)
    if (params_[i] == 0 || params_[i] > 4) return Fail("<Parameter error!>", "XG: invalid parameters");
  for (int i = 0; i < 3; ++i) h.dropLevels[i] = i < d ? params_[1 + i] : 0;
  return End::kContinue;
}

DataReceiver::End DataReceiver::OnXI() {
  JobHeader& h = job_->header;
  const auto preview = ReadParameters<dataport::XIParameters>(params_);
  const int w = preview.width, ht = preview.height;
  if (w < 0 || ht < 0 || w > kMaxPreviewSide || ht > kMaxPreviewSide)
    return Fail("<Parameter error!>", "XI: preview %d x %d refused", w, ht);
  h.previewWidth = static_cast<int16_t>(w);
  h.previewHeight = static_cast<int16_t>(ht);
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(ht) * 3;
  job_->previewPixels.assign(bytes, 0);
  job_->previewBitmap.clear();
  if (bytes > 0) {
    int r = Receive(job_->previewPixels.data(), static_cast<int>(bytes), true);
    if (r <= 0) return Fail("<Receiving preview error!>", "XI: read error");
  }
  return End::kContinue;
}

DataReceiver::End DataReceiver::OnXL() {
  if (!listed_) {
    const JobHeader& h = job_->header;
    if (h.width < 0 || h.height < 0 || PlaneLineBytes(h) > kMaxPlaneBytes)
      return Fail("<Parameter error!>", "XL: image of %d x %d pixels exceeds the plane buffers", h.width, h.height);
    if (!job_->CreateFiles()) {
      theLog().Write(channel_, "XL: create file error");
      // The operator sees the reason in the receiving list, as for any failed reception.
      job_->Finish();
      ReceivedJob* job = job_.get();
      Queue().BeginReceiving(job);
      listed_ = true;
      Report(true);
      Queue().Release(job_.release());
      return End::kStop;
    }
    Queue().BeginReceiving(job_.get());
    listed_ = true;
    SetReceiveTimeout(g_dataTimeoutMs.load());
    // From here on this thread moves an authenticated RIP's lines.
    platform::SetCurrentThreadPriority(platform::kDataConnectionPriority);
    writer_.Start(job_.get(), job_->bytesPerPlaneLine);
    // The first line's planes arrived before the writer started.
    writer_.Put(planes_.get(), kPlaneBufferSize);
    LendReadBuffers([this](int& size) { return writer_.NextReceiveBuffer(size); });
    for (int p = 0; p < kPlanes; ++p) planes_[static_cast<size_t>(p) * kPlaneBufferSize] = 0;
    return End::kContinue;
  }
  writer_.Commit();
  return End::kContinue;
}

void DataReceiver::StopWriter() {
  LendReadBuffers(nullptr);  // the writer's receive buffers go with it
  writer_.Stop();
}

DataReceiver::End DataReceiver::OnXE() {
  if (!listed_) {
    theLog().Write(channel_, "XE: end of data (no line received)");
    return End::kStop;
  }
  StopWriter();
  // The files are finished only once no swipe or selection holds the column's rows: a
  // process that ends during the wait leaves them in "receiving", which the next start
  // clears, rather than finished files that no list holds.
  Queue().WaitWhileBusy();
  job_->Finish();
  const bool kept = Queue().EndReceiving(job_.get());
  theLog().Write(channel_, "XE: end of data");
  Report(kept);
  if (kept) Queue().Release(job_.release());  // failed while finishing: the row shows why
  listed_ = false;
  return End::kStop;
}

DataReceiver::End DataReceiver::Fail(const char* message, const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  theLog().Write(channel_, "%s", line);
  if (!job_) return End::kStop;
  StopWriter();  // the job is this thread's again
  job_->SetMessage(message);
  job_->state = ReceivedJob::kFailed;
  if (listed_) {
    // The files go now; the record stays, showing the reason, until the operator
    // dismisses it.
    job_->Finish();
    Report(true);
    Queue().Release(job_.release());
  } else {
    Report(false);
  }
  return End::kStop;
}

void DataReceiver::Report(bool inList) {
  reported_ = true;
  Outcome& o = outcome_;
  o = Outcome{};
  if (job_) {
    o.state = job_->state;
    std::memcpy(o.message, job_->message, sizeof o.message);
    std::memcpy(o.id, job_->id, sizeof o.id);
    o.lines = job_->lineCount;
  }
  o.inReceivingList = inList;
}

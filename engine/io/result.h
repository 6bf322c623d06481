#pragma once
// Outcome of a file or parse operation: success, or a failure with a kind the
// caller can branch on and a message for logs. Nothing in engine/io throws.
#include <optional>
#include <string>
#include <utility>

namespace engine {

enum class IoError {
  None,
  InvalidPath,  // refused name (escapes the user folder, empty, ...)
  NotFound,
  IsDirectory,
  OpenFailed,  // the file (or its temporary) could not be opened or created
  ReadFailed,
  WriteFailed,
  SyncFailed,
  CloseFailed,
  RenameFailed,
  RemoveFailed,
  TooLarge,
  ParseFailed,
};

struct Status {
  IoError code = IoError::None;
  std::string message;

  bool ok() const { return code == IoError::None; }
  explicit operator bool() const { return ok(); }
  static Status success() { return {}; }
  static Status failure(IoError code, std::string message) { return {code, std::move(message)}; }
};

template <class T>
struct Result {
  std::optional<T> value;
  Status status;

  bool ok() const { return value.has_value(); }
  explicit operator bool() const { return ok(); }
  T& operator*() { return *value; }
  const T& operator*() const { return *value; }
  T* operator->() { return &*value; }
  const T* operator->() const { return &*value; }

  static Result success(T v) { return {std::move(v), Status::success()}; }
  static Result failure(IoError code, std::string message) { return {std::nullopt, Status::failure(code, std::move(message))}; }
  static Result failure(Status s) { return {std::nullopt, std::move(s)}; }
};

}  // namespace engine

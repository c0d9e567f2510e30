#pragma once
// Commands that answer later: the body runs on the calling thread, hands its
// work to the engine and returns at once; the answer is sent when the engine
// is done. No thread of the runtime waits meanwhile, so hundreds of such calls
// queue where the engine can order them (its lanes) instead of filling the
// runtime's queue ahead of every other command.

#include <platform/shell.h>

#include "velmo/shell/dispatcher.h"

namespace velmo::shell::commands {

// Answers through `respond`, exactly once.
using AnsweringBody = void(CommandEnv& env, const json::JsonValue& args, platform::Responder respond);

// Documents on the engine (commands_engine.cpp).
AnsweringBody render;

}  // namespace velmo::shell::commands

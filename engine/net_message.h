#pragma once

#include <string>

// Sends `text` to `recipient` through the messenger (a user's terminals, or every terminal
// for the computer's name). The messenger is set up on first use and kept for the life of
// the process; a set-up that fails is tried again by the next call. Every failure (no
// login records, an unknown recipient, an empty recipient or text, no terminal taking the
// message) is a plain false, with no report of its own: the caller logs the result.
// Called by the worker only.
bool SendNetMessage(const std::string& recipient, const std::string& text);

// Forgets the messenger, so that the next call sets it up again from the environment. For
// tests that point the login records elsewhere.
void ResetNetMessenger();

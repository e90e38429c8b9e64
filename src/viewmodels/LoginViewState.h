#pragma once

// The screen the sign-in window shows.
enum class LoginViewState { Login, Register, VerifyEmail };

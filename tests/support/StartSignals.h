#pragma once
// The signals this test program was started with ignored: a shell's
// background job ignores SIGINT and SIGQUIT, nohup SIGHUP. The player keeps
// such a close signal (other than SIGTERM and SIGINT) ignored, in this
// program and in the players it starts, so a test that sends one expects
// that instead of a close.
namespace testsupport {

bool IgnoredAtStart(int sig);

}  // namespace testsupport

// What the desktop and headless hosts share: the plain POSIX forms of the services that the
// headless host wraps with test controls. The rest of host.h is implemented in posix.cpp itself.
#pragma once

#include "host/host.h"

uint32_t PosixGetTickCount();
void PosixSleep(uint32_t milliseconds);
void PosixBusyWait(uint32_t units);
int PosixFileOpen(const char* path, HostFileAccess access);
int PosixFileCreate(const char* path);
bool PosixFileReplace(const char* path, const std::string& contents);
void* PosixMemoryAllocate(size_t size);

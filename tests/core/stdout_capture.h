// Test helper: runs a function with standard output sent to a temporary file
// and returns what it wrote, so tests can see the lines exactly as printed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

template <class F>
std::string capture_stdout(F p_fn) {
	fflush(stdout);
	char path[] = "/tmp/zv_stdout_XXXXXX";
	int fd = mkstemp(path);
	int saved = dup(1);
	dup2(fd, 1);
	p_fn();
	fflush(stdout);
	dup2(saved, 1);
	close(saved);
	std::string out;
	lseek(fd, 0, SEEK_SET);
	char buf[4096];
	ssize_t n;
	while ((n = read(fd, buf, sizeof(buf))) > 0) {
		out.append(buf, n);
	}
	close(fd);
	unlink(path);
	return out;
}

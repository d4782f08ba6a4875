// The ROM tests.

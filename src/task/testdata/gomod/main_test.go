package main

import "testing"

func TestPass(t *testing.T) {}

func TestFail(t *testing.T) {
	t.Errorf("want %d, got %d", 1, 2)
}

func TestSkip(t *testing.T) {
	t.Skip("not here")
}

func TestA(t *testing.T) {
	t.Run("sub b", func(t *testing.T) {})
}

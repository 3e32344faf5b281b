/* Called from the board program's loop: ARM code that gcc writes. */
int twice(int value) { return value * 2; }

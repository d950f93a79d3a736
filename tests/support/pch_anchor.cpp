// Gives the shared precompiled header of the test programs a program to be
// built with; its main comes from GoogleTest.

// quilvex-test: the program a testee takes a test in.
int main() {
    return 0;
}

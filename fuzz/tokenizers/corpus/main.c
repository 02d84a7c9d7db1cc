#include <stdio.h>
#include <stdlib.h>

/* Sums the arguments. */
static int sum(int n, char **args)
{
	int total = 0;
	for (int i = 0; i < n; i++) {
		total += atoi(args[i]); // convert
	}
	return total;
}

int main(int argc, char **argv)
{
	if (argv == NULL)
		return 1;
	printf("sum=%d\n", sum(argc - 1, argv + 1));
	char c = 'z';
	return c == 'z' ? 0 : 2;

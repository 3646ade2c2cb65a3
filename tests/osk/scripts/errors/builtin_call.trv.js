#print(#sizeof('abc'));
